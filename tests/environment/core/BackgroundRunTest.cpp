// A model's background run: cancelling stops the job and joins its thread, a new start stops the
// one before, destroying a running run stops it, and a job that ended by itself is joined.

#include "environment/core/BackgroundRun.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using OndrixService::BackgroundRun;
using TestSupport::eventually;

namespace {

// Runs until it is stopped, from the run or from the test.
class BlockingJob {
public:
    void run() {
        m_started.store(true);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stopChanged.wait(lock, [&] { return m_stopped; });
        lock.unlock();
        m_finished.store(true);
    }
    void stop() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_stopChanged.notify_all();
    }
    bool finished() const { return m_finished.load(); }
    bool started() const { return m_started.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_stopChanged;
    bool m_stopped = false;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_finished{false};
};

TEST(BackgroundRun, CancelStopsTheJobAndJoinsItsThread) {
    BackgroundRun<BlockingJob> run;
    EXPECT_FALSE(run.cancel());
    auto job = std::make_shared<BlockingJob>();
    run.start(job);
    ASSERT_TRUE(eventually([&] { return job->started(); }));
    EXPECT_TRUE(run.running());
    EXPECT_FALSE(run.joinIfFinished());

    EXPECT_TRUE(run.cancel());
    // Joined: the run has returned and the thread let go of the job.
    EXPECT_TRUE(job->finished());
    EXPECT_EQ(job.use_count(), 1);
    EXPECT_FALSE(run.running());
    EXPECT_EQ(run.worker(), nullptr);
    EXPECT_FALSE(run.cancel());
}

TEST(BackgroundRun, ANewStartStopsTheJobBefore) {
    BackgroundRun<BlockingJob> run;
    auto first = std::make_shared<BlockingJob>();
    run.start(first);
    auto second = std::make_shared<BlockingJob>();
    run.start(second);
    EXPECT_TRUE(first->finished());
    EXPECT_EQ(run.worker(), second.get());
}

TEST(BackgroundRun, DestroyingARunningRunStopsIt) {
    auto job = std::make_shared<BlockingJob>();
    {
        BackgroundRun<BlockingJob> run;
        run.start(job);
        ASSERT_TRUE(eventually([&] { return job->started(); }));
    }
    EXPECT_TRUE(job->finished());
    EXPECT_EQ(job.use_count(), 1);
}

TEST(BackgroundRun, AJobThatEndedByItselfIsJoinedOnce) {
    BackgroundRun<BlockingJob> run;
    auto job = std::make_shared<BlockingJob>();
    run.start(job);
    EXPECT_FALSE(run.finished());
    // The job comes to its end without the run asking it to.
    job->stop();
    ASSERT_TRUE(eventually([&] { return run.finished(); }));
    EXPECT_TRUE(run.joinIfFinished());
    EXPECT_FALSE(run.running());
    EXPECT_FALSE(run.joinIfFinished());
}

} // namespace
