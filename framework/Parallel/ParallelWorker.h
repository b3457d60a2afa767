#pragma once

#include "ThreadRandom.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace OndrixFramework {

// How worker threads share the machine with the threads that started them.
enum class WorkerPriority {
    // As the starting thread.
    Normal,
    // Only the time other threads leave: SCHED_IDLE, or a nice value 10 higher where that is
    // refused, so that the program's pages keep answering while an optimisation runs.
    Low,
};

// What a caller may inject into a parallel worker; absent values take the production defaults.
struct ParallelWorkerOptions {
    // Worker threads; default defaultThreadsCount(). 0 starts none: run then waits until stopped.
    std::optional<uint32_t> threadsCount;
    // Default defaultWorkerPriority().
    std::optional<WorkerPriority> priority;
    // Stands for the calendar time in seconds that seeds the threads (thread i: base x i).
    std::optional<uint32_t> seedBase;
    // Receives diagnostic lines; default: standard error.
    std::function<void(const std::string&)> log;
    // Most inputs a worker takes at once (default 1). It takes fewer as the queue runs short, so
    // the last inputs of a batch still spread over every worker; its outputs are handed back
    // together. For tasks short enough that taking and handing back each one would show.
    std::optional<uint32_t> maxChunk;
};

// The setting ONDRIX_OPTIMIZER_THREADS (a count from 1), else one thread fewer than the hardware
// runs at once, at least 1, so that a core stays free for the pages. Read once per process.
uint32_t defaultThreadsCount();
// The setting ONDRIX_OPTIMIZER_PRIORITY ("low" or "normal"), else low. Read once per process.
WorkerPriority defaultWorkerPriority();
// Gives the calling thread that priority; answers false (and leaves it as it was) when the
// system refuses both ways of lowering it.
bool applyWorkerPriority(WorkerPriority priority);
void writeDebugLine(const std::string& text);

// A pool of worker threads driven by a control loop: run asks the derived class for a batch of
// inputs, the workers turn each into an output with their task function, and every output is
// handed back on the control thread before the next batch is asked for. stop may come from any
// thread; run returns once every worker has been joined. No exception leaves a thread of ours:
// a failing task delivers failureOutput(), a failing nextInputs, consumeOutput or makeTask stops
// the run.
template <typename In, typename Out> class ParallelWorker {
public:
    explicit ParallelWorker(ParallelWorkerOptions options = {})
        : m_threadsCount(options.threadsCount.value_or(defaultThreadsCount())),
          m_priority(options.priority.value_or(defaultWorkerPriority())),
          m_maxChunk(std::max<uint32_t>(1, options.maxChunk.value_or(1))), m_seedBase(options.seedBase),
          m_log(std::move(options.log)) {}
    ParallelWorker(const ParallelWorker&) = delete;
    ParallelWorker& operator=(const ParallelWorker&) = delete;
    virtual ~ParallelWorker() = default;

    virtual std::vector<In> nextInputs() = 0;
    virtual void consumeOutput(Out output) = 0;
    virtual std::function<Out(In)> makeTask(unsigned threadIndex) = 0;

    virtual void stop() {
        // Raised under each mutex in turn, so a thread that has just seen the flag down and is
        // about to wait cannot miss the wake-up.
        {
            std::lock_guard<std::mutex> lock(m_inputsMutex);
            m_stopped = true;
        }
        {
            std::lock_guard<std::mutex> lock(m_outputsMutex);
            m_stopped = true;
        }
        m_inputsCondition.notify_all();
        m_outputsCondition.notify_all();
    }

    // One whole optimisation, on the calling (control) thread.
    virtual void run() {
        // As on a new control thread, whatever thread a test calls it on.
        threadRandom().seed(1);
        const uint32_t base = seedBase();
        bool tasksMade = guarded("makeTask", [this] {
            for (unsigned i = 0; i < m_threadsCount; ++i) {
                m_taskFunctions.push_back(makeTask(i));
            }
        });
        m_pendingCount = 0;
        if (tasksMade) {
            guarded("starting the worker threads", [this, base] {
                for (unsigned i = 0; i < m_threadsCount; ++i) {
                    m_threads.emplace_back([this, i, base] { workerLoop(i, base); });
                }
            });
        }
        controlLoop();
        for (std::thread& thread : m_threads) {
            thread.join();
        }
        m_finished = true;
    }

    bool finished() const { return m_finished; }
    bool stopped() const { return m_stopped; }
    uint32_t threadsCount() const { return m_threadsCount; }
    WorkerPriority priority() const { return m_priority; }

protected:
    // The output of a task that threw.
    virtual Out failureOutput() { return Out{}; }

    // Waits up to `timeout` for the stop flag; answers whether it is up.
    bool waitForStop(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_outputsMutex);
        return m_outputsCondition.wait_for(lock, timeout, [this] { return m_stopped.load(); });
    }

    // The base standing for the calendar time in seconds, fixed when first asked.
    uint32_t seedBase() {
        if (!m_seedBase) {
            m_seedBase = static_cast<uint32_t>(std::time(nullptr));
        }
        return *m_seedBase;
    }

    void log(const std::string& text) const {
        if (m_log) {
            m_log(text);
        } else {
            writeDebugLine(text);
        }
    }

    const std::atomic<bool>& stopFlag() const { return m_stopped; }

private:
    template <typename F> bool guarded(const char* what, F&& step) {
        try {
            step();
            return true;
        } catch (const std::exception& error) {
            log(std::string("Parallel worker: ") + what + " failed: " + error.what());
        } catch (...) {
            log(std::string("Parallel worker: ") + what + " failed");
        }
        stop();
        return false;
    }

    void controlLoop() {
        std::vector<Out> ready;
        while (!m_stopped) {
            std::vector<In> batch;
            if (!guarded("nextInputs", [this, &batch] { batch = nextInputs(); })) {
                return;
            }
            m_pendingCount += static_cast<int32_t>(batch.size());
            {
                std::lock_guard<std::mutex> lock(m_inputsMutex);
                for (const In& input : batch) {
                    m_inputs.push_back(input);
                }
            }
            m_inputsCondition.notify_all();
            while (!m_stopped && m_pendingCount > 0) {
                // Everything delivered so far is taken in one go and consumed in delivery order.
                {
                    std::unique_lock<std::mutex> lock(m_outputsMutex);
                    m_outputsCondition.wait(lock, [this] { return !m_outputs.empty() || m_stopped; });
                    if (m_stopped) {
                        return;
                    }
                    for (Out& output : m_outputs) {
                        ready.push_back(std::move(output));
                    }
                    m_outputs.clear();
                }
                for (Out& output : ready) {
                    // Outputs still waiting when the flag rises are never consumed.
                    if (m_stopped) {
                        return;
                    }
                    if (!guarded("consumeOutput", [this, &output] { consumeOutput(std::move(output)); })) {
                        return;
                    }
                    --m_pendingCount;
                }
                ready.clear();
            }
        }
    }

    // How many inputs a worker takes from `queued`: up to the chunk, but no more than its share of
    // half the queue, so the end of a batch is spread over all workers.
    std::size_t takeCount(std::size_t queued) const {
        const std::size_t share = queued / (2 * std::max<std::size_t>(1, m_threadsCount));
        return std::clamp<std::size_t>(share, 1, std::min<std::size_t>(m_maxChunk, queued));
    }

    std::optional<Out> runTask(const std::function<Out(In)>& task, In input) {
        std::optional<Out> output;
        try {
            output.emplace(task(std::move(input)));
        } catch (const std::exception& error) {
            log(std::string("Parallel worker: a task failed: ") + error.what());
        } catch (...) {
            log("Parallel worker: a task failed");
        }
        if (!output) {
            try {
                output.emplace(failureOutput());
            } catch (...) {
                log("Parallel worker: no failure output");
            }
        }
        return output;
    }

    void workerLoop(unsigned index, uint32_t base) {
        if (!applyWorkerPriority(m_priority)) {
            log("Parallel worker: the worker thread keeps its priority; the system refused a lower one");
        }
        threadRandom().seed(static_cast<uint32_t>(static_cast<uint64_t>(base) * index));
        const std::function<Out(In)>& task = m_taskFunctions[index];
        std::vector<In> taken;
        std::vector<Out> done;
        while (true) {
            {
                std::unique_lock<std::mutex> lock(m_inputsMutex);
                m_inputsCondition.wait(lock, [this] { return !m_inputs.empty() || m_stopped; });
                if (m_stopped) {
                    return;
                }
                for (std::size_t n = takeCount(m_inputs.size()); n > 0; --n) {
                    taken.push_back(std::move(m_inputs.front()));
                    m_inputs.pop_front();
                }
            }
            // The stop flag is looked at between tasks only: a running task is never cut short,
            // and its output is still handed back.
            for (In& input : taken) {
                if (std::optional<Out> output = runTask(task, std::move(input))) {
                    done.push_back(std::move(*output));
                }
                if (m_stopped) {
                    break;
                }
            }
            taken.clear();
            if (!done.empty()) {
                {
                    std::lock_guard<std::mutex> lock(m_outputsMutex);
                    for (Out& output : done) {
                        m_outputs.push_back(std::move(output));
                    }
                }
                done.clear();
                m_outputsCondition.notify_all();
            }
            if (m_stopped) {
                return;
            }
        }
    }

    std::vector<std::function<Out(In)>> m_taskFunctions;
    std::vector<std::thread> m_threads;
    std::deque<In> m_inputs;
    std::deque<Out> m_outputs;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_stopped{false};
    int32_t m_pendingCount = 0;
    const uint32_t m_threadsCount;
    const WorkerPriority m_priority;
    const uint32_t m_maxChunk;
    std::optional<uint32_t> m_seedBase;
    std::function<void(const std::string&)> m_log;
    std::mutex m_inputsMutex;
    std::mutex m_outputsMutex;
    std::condition_variable m_inputsCondition;
    std::condition_variable m_outputsCondition;
};

} // namespace OndrixFramework
