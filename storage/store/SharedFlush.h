// One flush shared by every thread that needs one at the same time: a writer takes a ticket
// after its change and is done once a flush that started after the ticket was taken succeeded.
// While one flush runs, the writers that come meanwhile wait for it to end and then share the
// next one, so many concurrent writers cost about two flushes rather than one each.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Ondrix::Storage {

class SharedFlush {
public:
    // `flush` makes every change made before it started durable; true when it succeeded.
    explicit SharedFlush(std::function<bool()> flush) : m_flush(std::move(flush)) {}
    SharedFlush(const SharedFlush&) = delete;
    SharedFlush& operator=(const SharedFlush&) = delete;

    // Called right after a change: the ticket that a flush must cover.
    uint64_t ticket() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return ++m_lastTicket;
    }

    // Returns once a flush that covers the ticket has ended: true when it succeeded, false when
    // it failed (the change may not be durable).
    bool flush(uint64_t ticket) {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_flushedUpTo < ticket && m_failedUpTo < ticket) {
            if (m_flushing) {
                m_ended.wait(lock);
                continue;
            }
            m_flushing = true;
            // Every ticket taken so far belongs to a change made before this flush starts.
            const uint64_t covered = m_lastTicket;
            lock.unlock();
            bool ok = false;
            try {
                ok = m_flush();
            } catch (...) {
            }
            lock.lock();
            m_flushing = false;
            if (ok) {
                m_flushedUpTo = std::max(m_flushedUpTo, covered);
            } else {
                m_failedUpTo = std::max(m_failedUpTo, covered);
            }
            m_ended.notify_all();
        }
        return m_flushedUpTo >= ticket;
    }

private:
    const std::function<bool()> m_flush;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    uint64_t m_lastTicket = 0;
    uint64_t m_flushedUpTo = 0;
    uint64_t m_failedUpTo = 0;
    bool m_flushing = false;
};

} // namespace Ondrix::Storage
