/*
 * Exercises a pool that asks for batches of inputs, runs a task on each across worker threads and
 * hands the outputs to a consumer until it is stopped. CountingWorker fills the three overridable
 * operations with lambdas and records the calls; runToEnd executes run() on a separate thread, so
 * a test body can poll and stop the worker meanwhile. A run lasts until stop() is called or an
 * input or output hook throws, so each worker needs one of these to end. Test bodies read the
 * plain counters after the run has returned, and the atomics while it is going.
 */
#include "Parallel/ParallelWorker.h"
#include "support/HangGuard.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using OndrixFramework::ParallelWorkerOptions;

// A worker whose three operations are set per test, counting what happens.
class CountingWorker : public OndrixFramework::ParallelWorker<int, int> {
public:
    explicit CountingWorker(
        uint32_t threads, std::function<std::vector<int>(CountingWorker&)> next,
        std::function<int(int)> task = [](int input) { return input * 10; }, uint32_t maxChunk = 1)
        : ParallelWorker(quietOptions(threads, maxChunk)), m_next(std::move(next)), m_task(std::move(task)) {}

    std::vector<int> nextInputs() override {
        // Counted before the lambda is called, so a lambda sees 1 on its first call and `nextCalls
        // == 3` means the third request.
        ++nextCalls;
        // Snapshot of the outputs delivered when each batch is requested; a batch of three that
        // was fully consumed moves it from 0 to 3.
        consumedBeforeNext.push_back(consumed.size());
        return m_next(*this);
    }
    void consumeOutput(int output) override {
        // Throws before recording, so a failed delivery leaves no trace in `consumed`.
        if (throwOnConsume) {
            throw std::runtime_error("consume failed");
        }
        consumed.push_back(output);
    }
    // The returned closure keeps a pointer to this worker, so the object has to outlive the
    // threads that call it. `started` goes up before the task body, which means blocked and
    // throwing tasks are counted too.
    std::function<int(int)> makeTask(unsigned threadIndex) override {
        madeTasks.push_back(threadIndex);
        return [this](int input) {
            ++started;
            return m_task(input);
        };
    }

    // Static because it supplies the base class argument, at a time when no member of this object
    // has been constructed yet.
    static ParallelWorkerOptions quietOptions(uint32_t threads, uint32_t maxChunk = 1) {
        ParallelWorkerOptions options;
        options.threadsCount = threads;
        options.maxChunk = maxChunk;
        options.log = [](const std::string&) {};
        return options;
    }

    int nextCalls = 0;
    std::vector<std::size_t> consumedBeforeNext;
    std::vector<int> consumed;
    std::vector<unsigned> madeTasks;
    // Atomic because worker threads raise it concurrently while a test thread may be polling it.
    std::atomic<int> started{0};
    bool throwOnConsume = false;

private:
    std::function<std::vector<int>(CountingWorker&)> m_next;
    std::function<int(int)> m_task;
};

// Runs the worker on a control thread of its own and waits for it, bounded by the hang guard.
void runToEnd(
    CountingWorker& worker, const std::function<void()>& meanwhile = [] {}) {
    // The async policy forces a real thread; a deferred call would not begin until get(), and
    // wait_for would never report ready.
    auto done = std::async(std::launch::async, [&worker] { worker.run(); });
    // Runs on the calling thread while run() is in progress. With the default, which does nothing,
    // the worker has to come to an end through its own hooks.
    meanwhile();
    ASSERT_EQ(done.wait_for(TestSupport::kHangGuard), std::future_status::ready);
    // Rethrows whatever escaped from run(), so an exception on the other thread fails the test
    // too.
    done.get();
    EXPECT_TRUE(worker.finished());
}

// Two batches of three are delivered before the third request stops the run, giving snapshots 0, 3
// and 6. The outputs are sorted first because two threads may finish in either order.
TEST(ParallelWorker, BatchesAreConsumedWholeBeforeTheNext) {
    CountingWorker worker(2, [](CountingWorker& self) {
        if (self.nextCalls == 3) {
            self.stop();
            return std::vector<int>{};
        }
        return std::vector<int>{1, 2, 3};
    });
    runToEnd(worker);
    EXPECT_EQ(worker.madeTasks, (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(worker.consumedBeforeNext, (std::vector<std::size_t>{0, 3, 6}));
    std::vector<int> sorted = worker.consumed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{10, 10, 20, 20, 30, 30}));
}

// A thousand empty answers in a row must neither end the run nor start a task; the run ends
// because the last request calls stop().
TEST(ParallelWorker, EmptyBatchesAskAgainAtOnce) {
    CountingWorker worker(1, [](CountingWorker& self) {
        if (self.nextCalls == 1000) {
            self.stop();
        }
        return std::vector<int>{};
    });
    runToEnd(worker);
    EXPECT_EQ(worker.nextCalls, 1000);
    EXPECT_EQ(worker.started, 0);
}

// With zero threads the input hook could supply work, yet no task is made and nothing is consumed.
// run() has to stay blocked, and the 20 ms pause gives a run that returns early time to show
// itself.
TEST(ParallelWorker, NoWorkerThreadsWaitsUntilStopped) {
    CountingWorker worker(0, [](CountingWorker&) { return std::vector<int>{1}; });
    runToEnd(worker, [&worker] {
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(worker.finished());
        worker.stop();
    });
    EXPECT_TRUE(worker.madeTasks.empty());
    EXPECT_TRUE(worker.consumed.empty());
}

// The five inputs are returned after stop() was already called, so they are discarded although
// four threads are free to take them.
TEST(ParallelWorker, StopFromNextInputsLeavesItsBatchUntaken) {
    CountingWorker worker(4, [](CountingWorker& self) {
        self.stop();
        return std::vector<int>{1, 2, 3, 4, 5};
    });
    runToEnd(worker);
    EXPECT_EQ(worker.nextCalls, 1);
    EXPECT_EQ(worker.started, 0);
}

// A stop made before run() is remembered: the three tasks are still made, but no batch is
// requested. Repeating the stop changes nothing.
TEST(ParallelWorker, StopBeforeRunAndAfterIt) {
    CountingWorker worker(3, [](CountingWorker&) { return std::vector<int>{1}; });
    worker.stop();
    worker.stop();
    runToEnd(worker);
    EXPECT_EQ(worker.nextCalls, 0);
    EXPECT_EQ(worker.madeTasks.size(), 3u);
    worker.stop(); // after run: nothing more happens
    EXPECT_TRUE(worker.finished());
}

TEST(ParallelWorker, StopDuringTasksWaitsForThemAndConsumesNothingMore) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Counts tasks that got past the wait, which tells completed tasks apart from those merely
    // counted in `started`.
    std::atomic<int> finishedTasks{0};
    CountingWorker worker(
        2,
        [](CountingWorker&) {
            return std::vector<int>{1, 2};
        },
        [released, &finishedTasks](int input) {
            released.wait();
            ++finishedTasks;
            return input;
        });
    runToEnd(worker, [&] {
        // Both tasks must be in flight before the stop. An earlier stop could keep one from
        // starting, and the count of 2 below would not be reached.
        while (worker.started < 2) {
            std::this_thread::sleep_for(1ms);
        }
        worker.stop();
        std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(worker.finished()); // the running tasks are not interrupted
        release.set_value();
    });
    EXPECT_EQ(finishedTasks, 2);
    EXPECT_TRUE(worker.consumed.empty());
}

TEST(ParallelWorker, FailuresEndTheRunNormally) {
    // A throwing task delivers the failure output (0 here) and the run goes on.
    CountingWorker throwingTask(
        2,
        [](CountingWorker& self) {
            // The second batch is returned together with a stop and is therefore dropped, so the
            // outputs come from the first batch alone: 1, 0 for the failed input 2, and 3.
            if (self.nextCalls == 2) {
                self.stop();
            }
            return std::vector<int>{1, 2, 3};
        },
        [](int input) {
            if (input == 2) {
                throw std::runtime_error("task failed");
            }
            return input;
        });
    runToEnd(throwingTask);
    std::vector<int> sorted = throwingTask.consumed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 3}));

    // This input hook never stops the worker, so the run can end only because the exception from
    // consumeOutput stops it.
    CountingWorker throwingConsume(2, [](CountingWorker&) { return std::vector<int>{1, 2}; });
    throwingConsume.throwOnConsume = true;
    runToEnd(throwingConsume);
    EXPECT_TRUE(throwingConsume.stopped());

    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit the expected function type.
    CountingWorker throwingNext(
        2, [](CountingWorker&) -> std::vector<int> { throw std::runtime_error("no inputs"); });
    runToEnd(throwingNext);
    EXPECT_TRUE(throwingNext.stopped());
}

TEST(ParallelWorker, ThreadsAreSeededFromTheBase) {
    // Worker thread 0 always starts from seed 0; the control thread from 1.
    CountingWorker worker(
        1,
        [](CountingWorker& self) {
            if (self.nextCalls == 2) {
                self.stop();
                return std::vector<int>{};
            }
            // One input causes one draw on the worker thread; the task ignores the value itself.
            return std::vector<int>{0};
        },
        [](int) { return OndrixFramework::threadRandom().next(); });
    std::atomic<int> controlDraw{-1};
    runToEnd(worker);
    EXPECT_EQ(worker.consumed, (std::vector<int>{OndrixFramework::RandomGenerator(0).next()}));
    OndrixFramework::threadRandom().seed(99);
    // run() is called directly here because the draw has to come from the very thread that ran it.
    // The seed 99 set on the test thread must not influence the result.
    auto onControl = std::async(std::launch::async, [] {
        CountingWorker inner(0, [](CountingWorker& self) {
            self.stop();
            return std::vector<int>{};
        });
        inner.run();
        return OndrixFramework::threadRandom().next();
    });
    EXPECT_EQ(onControl.get(), OndrixFramework::RandomGenerator(1).next());
}

// A worker whose nextInputs waits (as long as the hang guard at most) until it is stopped.
class WaitingWorker : public CountingWorker {
public:
    static constexpr auto kWaitBound = TestSupport::kHangGuard;
    // The lambda captures `this` before `waiting` is initialised, which works because it is first
    // called from run(), after construction.
    WaitingWorker()
        : CountingWorker(1, [this](CountingWorker&) {
              // Set before the wait begins, so the stop may arrive slightly ahead of waitForStop,
              // which then has to notice a stop already made.
              waiting = true;
              waitForStop(kWaitBound);
              return std::vector<int>{};
          }) {}
    std::atomic<bool> waiting{false};
};

TEST(ParallelWorker, StopEndsAProtectedWaitAtOnce) {
    WaitingWorker worker;
    const auto start = std::chrono::steady_clock::now();
    runToEnd(worker, [&worker] {
        while (!worker.waiting) {
            std::this_thread::sleep_for(1ms);
        }
        worker.stop();
    });
    // A stop that missed the wait would leave it to its own bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, WaitingWorker::kWaitBound);
    EXPECT_EQ(worker.nextCalls, 1);
}

TEST(ParallelWorker, ManyStartsAndStops) {
    std::mt19937 random(1000);
    for (int cycle = 0; cycle < 1000; ++cycle) {
        // Delays of 0 to 299 microseconds let the stop land at varying points of startup and batch
        // handling. The fixed seed repeats the same delays in each run.
        const auto delay = std::chrono::microseconds(random() % 300);
        CountingWorker worker(2, [](CountingWorker&) { return std::vector<int>{1, 2, 3}; });
        auto done = std::async(std::launch::async, [&worker] { worker.run(); });
        std::this_thread::sleep_for(delay);
        worker.stop();
        ASSERT_EQ(done.wait_for(TestSupport::kHangGuard), std::future_status::ready) << cycle;
        done.get();
        ASSERT_TRUE(worker.finished());
    }
}

TEST(ParallelWorker, ChunksKeepBatchesWholeAndOneThreadInOrder) {
    struct Case {
        uint32_t threads;
        uint32_t maxChunk;
        int batch;
    };
    // Covers batches that are no multiple of the chunk limit (7 with 3), a limit far above the
    // batch size (100 with 9) and a limit of one.
    const Case cases[] = {{1, 8, 20}, {1, 3, 7}, {2, 4, 20}, {4, 100, 9}, {3, 1, 5}};
    for (const Case& c : cases) {
        CountingWorker worker(
            c.threads,
            [&c](CountingWorker& self) {
                if (self.nextCalls == 4) {
                    self.stop();
                    return std::vector<int>{};
                }
                std::vector<int> batch;
                for (int i = 0; i < c.batch; ++i) {
                    // Gives each input a unique, ascending value: the third batch of 20 runs from
                    // 2000 to 2019, so a lost, repeated or reordered input shows up.
                    batch.push_back((self.nextCalls - 1) * 1000 + i);
                }
                return batch;
            },
            [](int input) { return input; }, c.maxChunk);
        runToEnd(worker);
        const auto n = static_cast<std::size_t>(c.batch);
        EXPECT_EQ(worker.consumedBeforeNext, (std::vector<std::size_t>{0, n, 2 * n, 3 * n})) << c.maxChunk;
        std::vector<int> expected;
        for (int b = 0; b < 3; ++b) {
            for (int i = 0; i < c.batch; ++i) {
                expected.push_back(b * 1000 + i);
            }
        }
        std::vector<int> consumed = worker.consumed;
        // A single thread must deliver in input order, so its outputs are compared unsorted.
        if (c.threads > 1) {
            std::sort(consumed.begin(), consumed.end());
        }
        EXPECT_EQ(consumed, expected) << c.threads << " threads, chunk " << c.maxChunk;
    }
}

// A batch's last inputs go to every worker, however large the chunk: four inputs on four
// threads run at the same time.
TEST(ParallelWorker, TheEndOfABatchSpreadsOverTheWorkers) {
    std::atomic<int> running{0};
    std::atomic<int> sawAllFour{0};
    CountingWorker worker(
        4,
        [](CountingWorker& self) {
            if (self.nextCalls == 2) {
                self.stop();
            }
            return std::vector<int>{1, 2, 3, 4};
        },
        [&](int input) {
            ++running;
            const auto until = std::chrono::steady_clock::now() + TestSupport::kHangGuard / 2;
            // Each task holds its thread until four are inside, so a worker keeping two inputs for
            // itself would leave the count short. `running` is never lowered, so once it reaches 4
            // all the waiting tasks see it. The deadline lets a task give up instead of waiting
            // for ever.
            while (running < 4 && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(1ms);
            }
            sawAllFour += running == 4;
            return input;
        },
        100);
    runToEnd(worker);
    EXPECT_EQ(sawAllFour, 4);
}

// A stop between two tasks of a chunk ends the worker there: the running task finishes, the
// rest of its chunk never starts.
TEST(ParallelWorker, StopEndsAChunkBetweenTasks) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    CountingWorker worker(
        1, [](CountingWorker&) { return std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}; },
        [released](int input) {
            released.wait();
            return input;
        },
        8);
    runToEnd(worker, [&] {
        while (worker.started < 1) {
            std::this_thread::sleep_for(1ms);
        }
        // The stop has to precede the release; the other way round, the worker could begin its
        // second input before seeing the stop.
        worker.stop();
        release.set_value();
    });
    EXPECT_EQ(worker.started, 1);
    EXPECT_TRUE(worker.consumed.empty());
}

// A default-constructed generator must match seed 1, and values stay within 0 to 32767.
TEST(RandomGenerator, SeedsLikeSrand) {
    OndrixFramework::RandomGenerator a, b(1), c(2);
    for (int i = 0; i < 100; ++i) {
        const int value = a.next();
        EXPECT_EQ(value, b.next());
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 32767);
    }
    // Compares first draws, using a fresh generator because `a` and `b` have already advanced by
    // 100.
    EXPECT_NE(OndrixFramework::RandomGenerator(1).next(), c.next());
}

// How low the calling thread runs: 2 under SCHED_IDLE, 1 at a nice value at least 10 above
// `baseNice`, 0 otherwise.
int lowness(int baseNice) {
    if (sched_getscheduler(0) == SCHED_IDLE) {
        return 2;
    }
    // Linux keeps the nice value per thread, hence the thread id. The bound is capped at 19, the
    // highest nice value: from a base of 12 it would otherwise be 22, which no thread can reach.
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))) >= std::min(baseNice + 10, 19)
               ? 1
               : 0;
}

// Answers from every worker thread how low it runs, once per input of one batch.
class PriorityProbe : public OndrixFramework::ParallelWorker<int, int> {
public:
    PriorityProbe(std::optional<OndrixFramework::WorkerPriority> priority, int baseNice)
        : ParallelWorker(optionsWith(priority)), m_baseNice(baseNice) {}

    std::vector<int> nextInputs() override {
        // The first request finds 0 and returns the four inputs; the second stops the run.
        if (m_asked++ > 0) {
            stop();
            return {};
        }
        return {0, 1, 2, 3};
    }
    void consumeOutput(int output) override { answers.push_back(output); }
    std::function<int(int)> makeTask(unsigned) override {
        // Evaluated on the worker thread, so it measures that thread and not the one that called
        // run().
        return [this](int) { return lowness(m_baseNice); };
    }

    std::vector<int> answers;

private:
    static OndrixFramework::ParallelWorkerOptions
    optionsWith(std::optional<OndrixFramework::WorkerPriority> priority) {
        OndrixFramework::ParallelWorkerOptions options;
        options.threadsCount = 2;
        options.priority = priority;
        options.log = [](const std::string&) {};
        return options;
    }

    int m_asked = 0;
    const int m_baseNice;
};

// The workers leave the machine to the pages: by default they run below the thread that starts
// them, and only as asked otherwise. The starting thread keeps its own priority.
TEST(ParallelWorker, WorkersRunBelowTheStartingThreadUnlessAskedNot) {
    const int baseNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    // At a base nice of 19 the capped bound is 19 as well, so lowness would already give 1 here
    // and lowered workers could not be told apart.
    ASSERT_EQ(lowness(baseNice), 0) << "the test itself runs at a low priority";
    struct Case {
        const char* what;
        std::optional<OndrixFramework::WorkerPriority> priority;
        bool lowered;
    };
    const bool defaultLow = OndrixFramework::defaultWorkerPriority() == OndrixFramework::WorkerPriority::Low;
    const Case cases[] = {
        {"low", OndrixFramework::WorkerPriority::Low, true},
        {"normal", OndrixFramework::WorkerPriority::Normal, false},
        {"the default", std::nullopt, defaultLow},
    };
    for (const Case& c : cases) {
        PriorityProbe probe(c.priority, baseNice);
        // Called directly on the test thread, because the check after the loop asks whether that
        // same thread kept its priority.
        probe.run();
        ASSERT_EQ(probe.answers.size(), 4u) << c.what;
        for (const int answer : probe.answers) {
            // Either form of lowering counts, the idle policy (2) or the raised nice value (1).
            EXPECT_EQ(answer > 0, c.lowered) << c.what;
        }
        EXPECT_EQ(lowness(baseNice), 0) << c.what;
    }
    if (std::getenv("ONDRIX_OPTIMIZER_THREADS") == nullptr) {
        const unsigned hardware = std::thread::hardware_concurrency();
        // One hardware thread is left free: 8 gives 7, while 1, or 0 when the number is unknown,
        // gives 1.
        EXPECT_EQ(OndrixFramework::defaultThreadsCount(), hardware > 1 ? hardware - 1 : 1u);
    }
}

} // namespace
