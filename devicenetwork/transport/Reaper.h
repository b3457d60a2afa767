#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Ondrix::DeviceNetwork {

// The library's thread for teardowns that cannot run where they were triggered: a device whose
// last reference goes on one of its own threads is torn down here, which joins both of them.
// Created at first use and never destroyed.
class Reaper {
public:
    static Reaper& instance();

    void post(std::function<void()> work);
    // Tests: waits until everything posted so far has run.
    void waitIdle();

private:
    Reaper();
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_work;
    bool m_busy = false;
    std::thread m_thread;
};

} // namespace Ondrix::DeviceNetwork
