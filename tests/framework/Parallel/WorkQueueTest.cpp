// The work queue behind the device network's reaper, the simulated device's thread and the
// service broker's dispatch: order, the thread limit, waiting for idle, and both ways to stop.

#include "Parallel/WorkQueue.h"
#include "support/HangGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using OndrixFramework::WorkQueue;
using namespace std::chrono_literals;

namespace {

// Jobs that hold until the test opens the gate, counted as they arrive at it.
class Gate {
public:
    void pass() {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void waitForArrivals(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_arrived >= count; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    bool m_open = false;
};

} // namespace

TEST(WorkQueue, OneThreadRunsTheJobsInOrderOffTheCallersThread) {
    WorkQueue queue;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(queue.post([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        }));
    // Read without a lock: waitIdle covers the job still running, not only the empty queue.
    queue.waitIdle();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    for (const std::thread::id& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
    EXPECT_EQ(queue.threadCount(), 1u);
}

TEST(WorkQueue, ThreadsGrowWithWaitingJobsUpToTheLimit) {
    WorkQueue queue(3);
    Gate gate;
    for (int i = 0; i < 5; ++i)
        queue.post([&] { gate.pass(); });
    gate.waitForArrivals(3);
    EXPECT_EQ(queue.threadCount(), 3u) << "two jobs wait for a thread";
    queue.setMaxThreads(4);
    queue.post([&] { gate.pass(); });
    gate.waitForArrivals(4);
    EXPECT_EQ(queue.threadCount(), 4u);
    gate.open();
    gate.waitForArrivals(6);
    queue.waitIdle();
    EXPECT_EQ(queue.threadCount(), 4u) << "idle threads stay until stop";
    queue.stop();
    EXPECT_EQ(queue.threadCount(), 0u);
}

TEST(WorkQueue, AFailingJobLeavesTheThreadRunning) {
    WorkQueue queue;
    bool ran = false;
    queue.post([] { throw std::runtime_error("job failed"); });
    queue.post([] { throw 42; });
    queue.post([&] { ran = true; });
    queue.waitIdle();
    EXPECT_TRUE(ran);
}

TEST(WorkQueue, StopRunsEveryQueuedJobAndLateOnesRunOnTheCaller) {
    WorkQueue queue(1, WorkQueue::OnStop::RunQueued, WorkQueue::LateJobs::RunOnCaller);
    Gate gate;
    std::mutex mutex;
    std::vector<int> ran;
    auto record = [&](int value) {
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(value);
    };
    queue.post([&] {
        gate.pass();
        // Posted while the queue drains: it runs too.
        EXPECT_TRUE(queue.post([&] { record(4); }));
        record(1);
    });
    queue.post([&] { record(2); });
    queue.post([&] { record(3); });
    gate.waitForArrivals(1);
    std::thread stopper([&] { queue.stop(); });
    EXPECT_TRUE(queue.waitForStop(TestSupport::kHangGuard));
    gate.open();
    stopper.join();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(queue.threadCount(), 0u);

    std::thread::id lateThread;
    EXPECT_FALSE(queue.post([&] { lateThread = std::this_thread::get_id(); }));
    EXPECT_EQ(lateThread, std::this_thread::get_id());
    queue.stop();
}

TEST(WorkQueue, StopCanDropTheQueuedJobsAndWakesAJobWaitingForIt) {
    WorkQueue queue(1, WorkQueue::OnStop::DropQueued);
    Gate started;
    bool sawStop = false;
    queue.post([&] {
        started.open();
        sawStop = queue.waitForStop(TestSupport::kHangGuard);
    });
    started.pass();
    EXPECT_FALSE(queue.waitForStop(0ms));
    bool droppedRan = false;
    std::weak_ptr<int> watch;
    {
        auto held = std::make_shared<int>(0);
        watch = held;
        EXPECT_TRUE(queue.post([&, held] { droppedRan = true; }));
    }
    queue.stop();
    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(droppedRan);
    EXPECT_TRUE(watch.expired()) << "a dropped job is destroyed at stop";
    EXPECT_EQ(queue.threadCount(), 0u);
    queue.waitIdle();
    bool lateRan = false;
    EXPECT_FALSE(queue.post([&] { lateRan = true; }));
    EXPECT_FALSE(lateRan);
}

// Threads that look for the next job before sleeping lose none, whether a job comes while they
// spin, after they went to sleep, or from several posters at once; and stop ends their spin.
TEST(WorkQueue, SpinningThreadsTakeEveryJob) {
    struct Case {
        std::size_t threads;
        std::chrono::microseconds spin;
        std::chrono::microseconds pauseBetweenPosts;
        int posters;
    };
    const Case cases[] = {
        {1, 200us, 0us, 1},   // each job comes while the thread spins
        {1, 50us, 2000us, 1}, // each job comes after the spin ended
        {4, 100us, 20us, 3},
        {2, 1000000us, 0us, 2}, // a spin longer than the whole test: stop must still end it
    };
    for (const Case& c : cases) {
        WorkQueue queue(c.threads);
        queue.setSpin(c.spin);
        std::atomic<int> ran{0};
        std::vector<std::thread> posters;
        for (int p = 0; p < c.posters; ++p) {
            posters.emplace_back([&] {
                for (int i = 0; i < 100; ++i) {
                    queue.post([&] { ++ran; });
                    std::this_thread::sleep_for(c.pauseBetweenPosts);
                }
            });
        }
        for (std::thread& poster : posters)
            poster.join();
        queue.waitIdle();
        EXPECT_EQ(ran, 100 * c.posters) << c.threads << " threads, spin " << c.spin.count();
        const auto stopping = std::chrono::steady_clock::now();
        queue.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, TestSupport::kHangGuard);
    }
}
