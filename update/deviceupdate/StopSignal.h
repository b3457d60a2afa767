// Asks a worker to give up: its pauses end at once and its polling reads see the flag. Set once,
// never cleared.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Ondrix::DeviceUpdate {

class StopSignal {
public:
    void stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
    }

    bool stopped() const { return m_stopped.load(); }
    // For polling readers.
    const std::atomic<bool>* flag() const { return &m_stopped; }

    // Sleeps for `time` or until stop(); true when stopped.
    template <class Rep, class Period> bool pause(std::chrono::duration<Rep, Period> time) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_wake.wait_for(lock, time, [&] { return m_stopped.load(); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stopped{false};
};

} // namespace Ondrix::DeviceUpdate
