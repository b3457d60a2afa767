// The folder flush that concurrent writers share: each writer is answered by a flush that
// started after its change, writers that come during a flush share the next one, and a failed
// flush fails exactly the writers it was to cover.

#include "store/SharedFlush.h"
#include "support/HangGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using Ondrix::Storage::SharedFlush;

namespace {

// A flush whose first run holds until `release`; every run is counted and answers `result`.
struct HeldFlush {
    bool run() {
        const int number = ++runs;
        if (number == 1) {
            std::unique_lock<std::mutex> lock(mutex);
            started = true;
            changed.notify_all();
            changed.wait_for(lock, TestSupport::kHangGuard, [this] { return released; });
        }
        if (failRun == number)
            throw std::runtime_error("flush failed");
        return okRun == 0 || okRun == number;
    }
    void waitStarted() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, TestSupport::kHangGuard, [this] { return started; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

    std::atomic<int> runs{0};
    int failRun = 0; // this run throws
    int okRun = 0;   // when set, only this run succeeds
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
};

TEST(SharedFlush, OneWriterFlushesOnce) {
    int runs = 0;
    SharedFlush flush([&runs] { return ++runs > 0; });
    EXPECT_TRUE(flush.flush(flush.ticket()));
    EXPECT_TRUE(flush.flush(flush.ticket()));
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(flush.flush(1)) << "a ticket already covered needs no flush";
    EXPECT_EQ(runs, 2);
}

// One writer's flush is running; seven more change and ask meanwhile: they share one flush
// after it. Whether the first flush succeeds or fails, it answers its own writer only.
TEST(SharedFlush, WritersDuringAFlushShareTheNextOne) {
    struct Case {
        const char* what;
        int failRun;
        int okRun;
        bool firstAnswer;
        bool othersAnswer;
    };
    const Case cases[] = {
        {"both succeed", 0, 0, true, true},
        {"the first fails", 1, 0, false, true},
        {"the second fails", 2, 1, true, false},
    };
    for (const Case& c : cases) {
        HeldFlush held;
        held.failRun = c.failRun;
        held.okRun = c.okRun;
        SharedFlush flush([&held] { return held.run(); });
        bool firstAnswer = false;
        std::thread first([&] { firstAnswer = flush.flush(flush.ticket()); });
        held.waitStarted();
        constexpr int kOthers = 7;
        std::atomic<int> ticketsTaken{0};
        std::vector<int> answers(kOthers, -1);
        std::vector<std::thread> others;
        for (int i = 0; i < kOthers; ++i) {
            others.emplace_back([&, i] {
                const uint64_t ticket = flush.ticket();
                ++ticketsTaken;
                answers[static_cast<std::size_t>(i)] = flush.flush(ticket);
            });
        }
        while (ticketsTaken < kOthers)
            std::this_thread::yield();
        held.release();
        first.join();
        for (std::thread& other : others)
            other.join();
        EXPECT_EQ(firstAnswer, c.firstAnswer) << c.what;
        for (int answer : answers)
            EXPECT_EQ(answer, c.othersAnswer ? 1 : 0) << c.what;
        EXPECT_EQ(held.runs, 2) << c.what << ": seven writers during a flush share one";
    }
}

// A writer whose ticket came after a failed flush started gets a flush of its own.
TEST(SharedFlush, AFailureDoesNotStickToLaterWriters) {
    int runs = 0;
    SharedFlush flush([&runs] { return ++runs != 1; });
    EXPECT_FALSE(flush.flush(flush.ticket()));
    EXPECT_TRUE(flush.flush(flush.ticket()));
    EXPECT_EQ(runs, 2);
}

} // namespace
