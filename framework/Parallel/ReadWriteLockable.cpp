/*
 * Lets many readers or one writer in at a time, using a flag and a reader count under a short-held
 * mutex. Both kinds of waiter share one condition variable, so each lock call must be matched by
 * its own unlock.
 */
#include "ReadWriteLockable.h"

namespace OndrixFramework {

void ReadWriteLockable::lockForWrite() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_condition.wait(lock, [this] { return !m_writing && m_readers == 0; });
    m_writing = true;
}

void ReadWriteLockable::unlockWrite() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writing = false;
    }
    // Wakes everyone, since several readers may now enter together.
    m_condition.notify_all();
}

void ReadWriteLockable::lockForRead() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A writer that is still waiting does not hold new readers back.
    m_condition.wait(lock, [this] { return !m_writing; });
    ++m_readers;
}

void ReadWriteLockable::unlockRead() {
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the last reader leaving can let a writer in, so earlier ones wake nobody.
        last = --m_readers == 0;
    }
    if (last) {
        m_condition.notify_all();
    }
}

} // namespace OndrixFramework
