#pragma once

#include <memory>
#include <thread>
#include <utility>

namespace OndrixService {

// One job of a model run on a thread of its own: the worker and the thread that runs it. A
// Worker has run(), stop() (callable from another thread, making run return soon) and finished()
// (run has returned). The thread holds its own reference until run returns; the model reads
// results from the worker or receives them posted, and pushes only stop. Destroying a run stops
// and joins it, so no job outlives its model.
template <class Worker> class BackgroundRun {
public:
    BackgroundRun() = default;
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;
    ~BackgroundRun() { cancel(); }

    void start(std::shared_ptr<Worker> worker) {
        cancel();
        m_worker = worker;
        m_thread = std::thread([held = std::move(worker)]() mutable {
            held->run();
            held.reset();
        });
    }
    bool running() const { return m_worker != nullptr; }
    Worker* worker() const { return m_worker.get(); }
    // The worker's run has returned: joining is immediate.
    bool finished() const { return m_worker && m_worker->finished(); }
    void join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        m_worker.reset();
    }
    // Joins the thread once the worker's run has returned; true when it did.
    bool joinIfFinished() {
        if (!finished()) {
            return false;
        }
        join();
        return true;
    }
    // Asks the worker to stop without waiting for it; joinIfFinished sees the end.
    void requestStop() {
        if (m_worker) {
            m_worker->stop();
        }
    }
    // Stops the worker and waits until its run has returned; true when one was running.
    bool cancel() {
        const bool wasRunning = running();
        if (m_worker) {
            m_worker->stop();
        }
        join();
        return wasRunning;
    }

private:
    std::shared_ptr<Worker> m_worker;
    std::thread m_thread;
};

} // namespace OndrixService
