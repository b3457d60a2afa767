#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>

namespace Ondrix::DeviceNetwork {

// A first-in first-out queue of records between a device's read thread and a waiting caller.
template <class T> class BlockingQueue {
public:
    static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

    explicit BlockingQueue(std::size_t capacity = kUnlimited) : m_capacity(capacity) {}

    // Copies the record in and wakes one waiter; false (the record dropped) when the queue is full.
    bool push(const T& record) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_records.size() >= m_capacity)
                return false;
            m_records.push_back(record);
        }
        m_changed.notify_one();
        return true;
    }

    // Waits without a time limit and takes the oldest record.
    T pop() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_records.empty(); });
        return take();
    }

    // Waits at most `timeout` (0: not at all); false on time-out.
    bool popFor(T& record, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, timeout, [this] { return !m_records.empty(); }))
            return false;
        record = take();
        return true;
    }

    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.clear();
    }

    std::size_t size() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records.size();
    }

private:
    T take() {
        T record = std::move(m_records.front());
        m_records.pop_front();
        return record;
    }

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_records;
};

} // namespace Ondrix::DeviceNetwork
