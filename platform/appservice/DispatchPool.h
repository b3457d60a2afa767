// The broker's threads: a pool that grows on demand up to a limit, so that a handler that blocks
// never keeps other requests from being dispatched until the limit is reached.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Ondrix::Platform::AppServiceDetails {

class DispatchPool {
public:
    explicit DispatchPool(std::size_t maxThreads);
    ~DispatchPool();
    DispatchPool(const DispatchPool&) = delete;
    DispatchPool& operator=(const DispatchPool&) = delete;

    void setMaxThreads(std::size_t maxThreads);
    // Runs the job on a pool thread; after stop() the job runs on the caller's thread.
    void post(std::function<void()> job);
    // Runs every queued job, then joins the threads. Must not be called from a pool thread.
    void stop();

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    std::size_t m_maxThreads;
    bool m_stopping = false;
    bool m_stopped = false;
};

} // namespace Ondrix::Platform::AppServiceDetails
