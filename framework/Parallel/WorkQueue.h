#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace OndrixFramework {

// Jobs run in the order they were posted on at most a bounded number of threads of the queue's
// own, started as jobs wait and none is idle. With one thread, jobs run one after the other.
// stop() joins every thread; no exception leaves a job (a job reports its own failures).
class WorkQueue {
public:
    enum class OnStop {
        // Every queued job runs, also those posted while the queue drains.
        RunQueued,
        // Queued jobs are dropped; the running ones finish.
        DropQueued,
    };
    enum class LateJobs {
        // A job posted once the queue has stopped is dropped.
        Drop,
        // A job posted once the queue has stopped runs on the poster's thread.
        RunOnCaller,
    };

    explicit WorkQueue(std::size_t maxThreads = 1, OnStop onStop = OnStop::RunQueued,
                       LateJobs lateJobs = LateJobs::Drop);
    // Stops.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // At least one; threads already running stay until stop.
    void setMaxThreads(std::size_t maxThreads);
    // How long a thread that has finished a job keeps looking for the next one before it goes to
    // sleep (0, the default: at once). Where jobs come in quick succession from threads that wait
    // for them, the next one is then taken without a wake-up.
    void setSpin(std::chrono::microseconds spin);
    // Answers false when the job will not run on the queue (see OnStop and LateJobs).
    bool post(std::function<void()> job);
    // Waits until no job is queued or running, or stop has begun.
    void waitIdle();
    // For a job: waits at most `timeout` for stop to begin; answers whether it has.
    bool waitForStop(std::chrono::milliseconds timeout);
    // Ends the queue as OnStop says and joins every thread. Never from a job of this queue.
    // Safe to call more than once.
    void stop();

    // Threads started so far (not yet joined).
    std::size_t threadCount() const;

private:
    void work();
    static void runGuarded(std::function<void()>& job);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Signalled when a job ends and when stop begins.
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    std::size_t m_running = 0;
    // Idle threads that are spinning rather than asleep: a post leaves them to find its job.
    std::size_t m_spinners = 0;
    std::chrono::microseconds m_spin{0};
    // The queue's length and the stop flag, for spinning threads to look at without the lock.
    std::atomic<std::size_t> m_queued{0};
    std::atomic<bool> m_stoppingSeen{false};
    std::size_t m_maxThreads;
    const OnStop m_onStop;
    const LateJobs m_lateJobs;
    bool m_stopping = false;
    bool m_stopped = false;
};

} // namespace OndrixFramework
