#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace OndrixFramework {

// A reader/writer lock to derive from. Lock state belongs to one object: copies and moves of a
// derived object start unlocked. Not re-entrant.
class ReadWriteLockable {
public:
    ReadWriteLockable() = default;
    ReadWriteLockable(const ReadWriteLockable&) {}
    ReadWriteLockable(ReadWriteLockable&&) noexcept {}
    ReadWriteLockable& operator=(const ReadWriteLockable&) { return *this; }
    ReadWriteLockable& operator=(ReadWriteLockable&&) noexcept { return *this; }

    void lockForWrite();
    void unlockWrite();
    void lockForRead();
    void unlockRead();

protected:
    ~ReadWriteLockable() = default;

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_writing = false;
    int32_t m_readers = 0;
};

// Holds the write lock of a ReadWriteLockable for one scope.
class WriteLocker {
public:
    explicit WriteLocker(ReadWriteLockable& lockable) : m_lockable(lockable) { m_lockable.lockForWrite(); }
    ~WriteLocker() { m_lockable.unlockWrite(); }
    WriteLocker(const WriteLocker&) = delete;
    WriteLocker& operator=(const WriteLocker&) = delete;

private:
    ReadWriteLockable& m_lockable;
};

} // namespace OndrixFramework
