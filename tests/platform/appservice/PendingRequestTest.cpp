// The states of one request on its way through the broker: who answers it, and what the caller
// gets, whatever order the service, the closing connection and the time-out come in.
#include "PendingRequest.h"
#include "support/HangGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace Ondrix::Platform;
using Ondrix::Platform::AppServiceDetails::PendingRequest;
using namespace std::chrono_literals;

namespace {

using Step = std::function<void(PendingRequest&)>;

// Every successful finish in these tests carries this set, so a caller that got the reply is
// recognised by equality with it, and one that got none by an empty set.
const ValueSet kReply{{"reply", std::string("value")}};

Step reply() {
    return [](PendingRequest& request) { request.finish(AppServiceResponseStatus::Success, kReply); };
}
Step fail() {
    return [](PendingRequest& request) { request.finish(AppServiceResponseStatus::Failure); };
}
// The check runs inside the step, so each case also fixes what start() answers at that point of
// the order: false once an answer or a close has come first, true otherwise.
Step start(bool expected) {
    return [expected](PendingRequest& request) { EXPECT_EQ(request.start(), expected); };
}
// Ends the request only while it has not started. After a successful start() it changes nothing,
// and the later reply or failure still decides.
Step close() {
    return [](PendingRequest& request) { request.abandonIfNotStarted(); };
}
// A deferral has to be taken before dispatchReturned(), because a return with no reply and no
// deferral outstanding settles the request as Failure.
Step takeDeferral() {
    return [](PendingRequest& request) { request.deferralTaken(); };
}
Step completeDeferral() {
    return [](PendingRequest& request) { request.deferralCompleted(); };
}
// Stands for the moment the handlers have returned. It settles an unanswered request only if no
// deferral is still open.
Step dispatchReturns() {
    return [](PendingRequest& request) { request.dispatchReturned(); };
}

// The steps run in order on the test's own thread, and all of them before wait(), so each case
// describes one exact interleaving without any race.
struct Case {
    const char* name;
    std::vector<Step> steps;
    AppServiceResponseStatus expected;
    bool withReply;
};

// Each case ends settled, and the first thing to settle it decides. In the case where the deferral
// completes before the handler returns, completeDeferral() finds the handler still running and
// must leave the request open; reply() then settles it as Success, and dispatchReturns() comes too
// late to turn that into Failure.
TEST(PendingRequestTest, TheFirstOutcomeWins) {
    const Case cases[] = {
        {"answered before start: the handlers never see it",
         {reply(), start(false)},
         AppServiceResponseStatus::Success,
         true},
        {"closed before start: fails at once",
         {close(), start(false)},
         AppServiceResponseStatus::Failure,
         false},
        {"started then closed: the handler's answer still comes",
         {start(true), close(), reply()},
         AppServiceResponseStatus::Success,
         true},
        {"started then closed: and its failure too",
         {start(true), close(), fail()},
         AppServiceResponseStatus::Failure,
         false},
        {"handled without deferral or reply",
         {start(true), dispatchReturns()},
         AppServiceResponseStatus::Failure,
         false},
        {"deferral completed without a reply",
         {start(true), takeDeferral(), dispatchReturns(), completeDeferral()},
         AppServiceResponseStatus::Failure,
         false},
        {"reply through the deferral after the handler returned",
         {start(true), takeDeferral(), dispatchReturns(), reply(), completeDeferral()},
         AppServiceResponseStatus::Success,
         true},
        {"deferral completed before the handler returned",
         {start(true), takeDeferral(), completeDeferral(), reply(), dispatchReturns()},
         AppServiceResponseStatus::Success,
         true},
        {"second reply changes nothing",
         {start(true), reply(), fail()},
         AppServiceResponseStatus::Success,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An outcome sticks to its request, so each case needs a new one.
        PendingRequest request({9});
        for (const Step& step : c.steps)
            step(request);
        // The outcome is already there when wait() is called, so the limit is reached only if a
        // case wrongly leaves its request open.
        const auto [status, replied] = request.wait(TestSupport::kHangGuard);
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(replied, c.withReply ? kReply : ValueSet());
    }
}

// The deferral is taken and never completed, so the handler's return may not fail the request.
// Nothing else answers it, and the wait runs through its 50 ms and reports Unknown, which sets a
// time-out apart from a Failure.
TEST(PendingRequestTest, OneOutstandingDeferralKeepsTheRequestOpenUntilTheTimeOut) {
    PendingRequest request({9});
    ASSERT_TRUE(request.start());
    request.deferralTaken();
    request.dispatchReturned();
    const auto [status, replied] = request.wait(50ms);
    EXPECT_EQ(status, AppServiceResponseStatus::Unknown);
    EXPECT_EQ(replied, ValueSet());
    // A reply after the caller gave up is refused, so the service can tell it went nowhere.
    EXPECT_FALSE(request.finish(AppServiceResponseStatus::Success, kReply));
}

TEST(PendingRequestTest, AReplyFromAnotherThreadWakesTheCaller) {
    PendingRequest request({9});
    ASSERT_TRUE(request.start());
    std::thread handler([&] {
        // The pause lets the main thread reach wait() first, so that the reply has to wake it. If
        // the reply came earlier after all, wait() would still find it and the test would pass.
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(request.finish(AppServiceResponseStatus::Success, kReply));
    });
    const auto [status, replied] = request.wait(TestSupport::kHangGuard);
    // The handler uses the request by reference, so it must have ended before the request is
    // destroyed. A std::thread destroyed while still joinable would also end the whole program.
    handler.join();
    EXPECT_EQ(status, AppServiceResponseStatus::Success);
    EXPECT_EQ(replied, kReply);
}

// A caller that looks for its reply before sleeping gets it however it comes: while it spins,
// after it went to sleep, or not at all (the time-out counts the spin in).
TEST(PendingRequestTest, ASpinningCallerGetsTheReplyOrTheTimeOut) {
    struct Case {
        const char* what;
        std::chrono::microseconds spin;
        std::chrono::milliseconds replyAfter; // negative: never
        std::chrono::milliseconds timeout;
        AppServiceResponseStatus expected;
    };
    // Each pair of times forces one path. A spin of 200 ms covers a reply after 1 ms, while a spin
    // of 0.1 ms is long over when the reply comes after 30 ms. The last two cases have no reply:
    // their spins of 60 ms and 10 s meet a time-out of 60 ms, which must end both.
    const Case cases[] = {
        {"reply during the spin", 200000us, 1ms, TestSupport::kHangGuard, AppServiceResponseStatus::Success},
        {"reply after the spin", 100us, 30ms, TestSupport::kHangGuard, AppServiceResponseStatus::Success},
        {"no reply: a spin as long as the time-out", 60000us, -1ms, 60ms, AppServiceResponseStatus::Unknown},
        {"no reply: a spin longer than the time-out", 10000000us, -1ms, 60ms,
         AppServiceResponseStatus::Unknown},
    };
    for (const Case& c : cases) {
        PendingRequest request({9});
        ASSERT_TRUE(request.start());
        // Stays empty in the cases without a reply, which is why the join below asks joinable()
        // first: joining an empty thread throws.
        std::thread handler;
        if (c.replyAfter.count() >= 0) {
            handler = std::thread([&] {
                std::this_thread::sleep_for(c.replyAfter);
                request.finish(AppServiceResponseStatus::Success, kReply);
            });
        }
        // Taken after the handler thread was made, so the measured time holds the wait alone and
        // not the cost of starting a thread.
        const auto started = std::chrono::steady_clock::now();
        const auto [status, replied] = request.wait(c.timeout, c.spin);
        const auto waited = std::chrono::steady_clock::now() - started;
        if (handler.joinable())
            handler.join();
        EXPECT_EQ(status, c.expected) << c.what;
        if (c.expected == AppServiceResponseStatus::Unknown) {
            EXPECT_GE(waited, c.timeout) << c.what;
            // A spin added to the time-out, or run to its end, would show here: the 10 s spin has
            // to stop at about 60 ms. Half the hang guard is allowance for a slow machine.
            EXPECT_LT(waited, c.timeout + TestSupport::kHangGuard / 2) << c.what;
        } else {
            EXPECT_EQ(replied, kReply) << c.what;
        }
    }
}

} // namespace
