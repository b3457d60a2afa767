#include "DispatchPool.h"

#include <algorithm>

namespace Ondrix::Platform::AppServiceDetails {

DispatchPool::DispatchPool(std::size_t maxThreads) : m_maxThreads(std::max<std::size_t>(1, maxThreads)) {}

DispatchPool::~DispatchPool() {
    stop();
}

void DispatchPool::setMaxThreads(std::size_t maxThreads) {
    std::lock_guard lock(m_mutex);
    m_maxThreads = std::max<std::size_t>(1, maxThreads);
}

void DispatchPool::post(std::function<void()> job) {
    {
        std::unique_lock lock(m_mutex);
        if (!m_stopped) {
            m_jobs.push_back(std::move(job));
            if (m_idle < m_jobs.size() && m_threads.size() < m_maxThreads && !m_stopping)
                m_threads.emplace_back([this] { work(); });
            else
                m_wake.notify_one();
            return;
        }
    }
    try {
        job();
    } catch (...) {
    }
}

void DispatchPool::stop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_stopping = true;
        m_wake.notify_all();
    }
    // Threads run every queued job, also those posted while the pool drains, then end.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        if (threads.empty())
            break;
        for (auto& thread : threads)
            thread.join();
    }
    std::unique_lock lock(m_mutex);
    m_stopped = true;
    // Jobs posted after the last thread ended and before the pool was marked stopped.
    while (!m_jobs.empty()) {
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
        }
        lock.lock();
    }
}

void DispatchPool::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
        --m_idle;
        if (m_jobs.empty())
            return; // stopping and drained
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A job reports its own failures; nothing may end the thread.
        }
        job = nullptr;
        lock.lock();
    }
}

} // namespace Ondrix::Platform::AppServiceDetails
