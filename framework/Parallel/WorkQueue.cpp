#include "WorkQueue.h"

#include "SpinWait.h"

#include <algorithm>

namespace OndrixFramework {

WorkQueue::WorkQueue(std::size_t maxThreads, OnStop onStop, LateJobs lateJobs)
    : m_maxThreads(std::max<std::size_t>(1, maxThreads)), m_onStop(onStop), m_lateJobs(lateJobs) {}

WorkQueue::~WorkQueue() {
    stop();
}

void WorkQueue::setMaxThreads(std::size_t maxThreads) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_maxThreads = std::max<std::size_t>(1, maxThreads);
}

void WorkQueue::setSpin(std::chrono::microseconds spin) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_spin = std::max(std::chrono::microseconds::zero(), spin);
}

bool WorkQueue::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool refused = m_stopped || (m_stopping && m_onStop == OnStop::DropQueued);
        if (!refused) {
            m_jobs.push_back(std::move(job));
            m_queued.store(m_jobs.size(), std::memory_order_release);
            // A new thread only when every idle one already has a job waiting for it.
            if (m_idle < m_jobs.size() && m_threads.size() < m_maxThreads && !m_stopping)
                m_threads.emplace_back([this] { work(); });
            else if (m_spinners < m_jobs.size())
                m_wake.notify_one();
            return true;
        }
    }
    if (m_lateJobs == LateJobs::RunOnCaller)
        runGuarded(job);
    return false;
}

void WorkQueue::waitIdle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopping || (m_jobs.empty() && m_running == 0); });
}

bool WorkQueue::waitForStop(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_stopping; });
}

void WorkQueue::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return;
        m_stopping = true;
        m_stoppingSeen.store(true, std::memory_order_release);
        if (m_onStop == OnStop::DropQueued) {
            dropped.swap(m_jobs);
            m_queued.store(0, std::memory_order_release);
        }
    }
    m_wake.notify_all();
    m_changed.notify_all();
    // Destroyed outside the lock: what a job holds may post again.
    dropped.clear();
    // With RunQueued, the threads run every queued job, also those posted while they drain.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            threads.swap(m_threads);
        }
        if (threads.empty())
            break;
        for (std::thread& thread : threads)
            thread.join();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stopped = true;
    // Jobs posted after the last thread ended and before the queue was marked stopped.
    while (!m_jobs.empty()) {
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_queued.store(m_jobs.size(), std::memory_order_release);
        lock.unlock();
        runGuarded(job);
        job = nullptr;
        lock.lock();
    }
}

std::size_t WorkQueue::threadCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads.size();
}

void WorkQueue::work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    bool justWorked = false;
    for (;;) {
        ++m_idle;
        if (justWorked && m_spin.count() > 0 && m_jobs.empty() && !m_stopping) {
            // Counted as a spinner under the lock: a post made before the count is seen finds
            // the job queued when the spin ends, one made after leaves it to this thread.
            ++m_spinners;
            const auto spin = m_spin;
            lock.unlock();
            spinUntil(
                [this] {
                    return m_queued.load(std::memory_order_acquire) > 0 ||
                           m_stoppingSeen.load(std::memory_order_acquire);
                },
                spin);
            lock.lock();
            --m_spinners;
        }
        m_wake.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
        --m_idle;
        if (m_stopping && (m_jobs.empty() || m_onStop == OnStop::DropQueued))
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_queued.store(m_jobs.size(), std::memory_order_release);
        justWorked = true;
        ++m_running;
        lock.unlock();
        runGuarded(job);
        // What the job holds goes before the queue counts it as done.
        job = nullptr;
        lock.lock();
        --m_running;
        m_changed.notify_all();
    }
}

void WorkQueue::runGuarded(std::function<void()>& job) {
    try {
        job();
    } catch (...) {
        // A job reports its own failures; nothing may end the thread.
    }
}

} // namespace OndrixFramework
