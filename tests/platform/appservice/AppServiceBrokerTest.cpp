/*
 * Drives the app service broker through client connections, with a fixture library as the service
 * behind it. A test opens a connection and sends a message whose "action" selects what the handler
 * does, then checks the status, the reply or the closed notification. Each test has a fresh
 * broker, but the library stays loaded for the whole program and its counters carry over, so tests
 * compare them with a value read beforehand. Destroying the broker joins its threads, which is why
 * results left behind by a handler or a cancellation are read after broker.reset().
 */
#include <Ondrix/Platform/AppModel.h>
#include <Ondrix/Platform/AppServiceBroker.h>
#include <Ondrix/Platform/AppServiceBrokerTesting.h>

#include "support/HangGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

using namespace Ondrix::Platform;
using namespace std::chrono_literals;

namespace {

const char* const kFamily = "test.family";
const char* const kService = "test.service";

// The fixture library, loaded by the broker from beside this program.
void* testLibrary() {
    // Loading the same file again gives the same library instance, so the counters read through
    // this handle are the ones the broker's service changes. The handle is never closed, which
    // keeps them alive between tests.
    static void* handle = dlopen(TEST_APP_SERVICE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <class F> F libraryFunction(const char* name) {
    // F must be the exact type of the exported function, as nothing checks the cast, and the name
    // must exist in the library, as the helpers call the result directly.
    return reinterpret_cast<F>(dlsym(testLibrary(), name));
}

int canceledCount() {
    return libraryFunction<int32_t (*)()>("testAppServiceCanceledCount")();
}
int lastReason() {
    return libraryFunction<int32_t (*)()>("testAppServiceLastReason")();
}
int laterRequestsSeen() {
    return libraryFunction<int32_t (*)()>("testAppServiceLaterRequestsSeen")();
}
int sleepRequestsSeen() {
    return libraryFunction<int32_t (*)()>("testAppServiceSleepRequestsSeen")();
}
int canUnloadNow() {
    return libraryFunction<int32_t (*)()>("DllCanUnloadNow")();
}

class AppServiceBrokerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no helper runs without
        // the library.
        ASSERT_NE(testLibrary(), nullptr) << dlerror();
        AppServiceBrokerSettings settings;
        // The service answers every test but those that set a short time-out of their own.
        settings.openTimeout = TestSupport::kHangGuard;
        settings.requestTimeout = TestSupport::kHangGuard;
        broker = std::make_unique<AppServiceBroker>(settings);
        // The first class is registered under kService; the other three use their class name as
        // the service name too. The std::string makes the comparison one of text, where two plain
        // pointers would compare addresses.
        for (const char* name : {"Test.AppService", "Test.NoDeferral", "Test.FailingRun", "Test.Missing"})
            broker->registerService(kFamily, name == std::string("Test.AppService") ? kService : name,
                                    "OndrixTestAppService", name);
    }

    // Uses EXPECT because ASSERT needs a function returning void; after a failed open the test is
    // marked as failed but goes on with the unopened connection.
    std::unique_ptr<AppServiceConnection> connect(const std::string& service = kService) {
        auto connection = std::make_unique<AppServiceConnection>(*broker);
        connection->setPackageFamilyName(kFamily);
        connection->setAppServiceName(service);
        EXPECT_EQ(connection->open(), AppServiceConnectionStatus::Success);
        return connection;
    }

    static ValueSet action(const std::string& name) { return ValueSet{{"action", name}}; }

    // Held by pointer so that a test can destroy it midway and thereby wait for its threads.
    std::unique_ptr<AppServiceBroker> broker;
};

} // namespace

TEST_F(AppServiceBrokerTest, LibraryFolderDefaultsToTheFolderOfTheCallingModule) {
    const std::string library = TEST_APP_SERVICE_LIBRARY;
    // Cuts the path before its last slash: "/a/b/libx.so" gives "/a/b".
    EXPECT_EQ(broker->libraryFolder(), library.substr(0, library.rfind('/')));
}

TEST_F(AppServiceBrokerTest, RequestAndReplyCarryEveryKindOfValue) {
    auto connection = connect();
    // The types are spelt out to select the intended kind of value, and the line break in the text
    // must survive the trip. The echo returns the whole message, "action" included, so one
    // comparison covers every kind.
    const ValueSet message{
        {"action", std::string("echo")}, {"n", int64_t{7}}, {"b", false}, {"t", std::string("x\ny")}};
    const AppServiceResponse response = connection->sendMessage(message);
    EXPECT_EQ(response.status, AppServiceResponseStatus::Success);
    EXPECT_EQ(response.message, message);
}

TEST_F(AppServiceBrokerTest, RequestsWithoutAReplyGiveAFailureStatus) {
    auto connection = connect();
    for (const char* name : {"throw", "noreply", "release", "sleep-without-reply"}) {
        SCOPED_TRACE(name);
        ValueSet message = action(name);
        // This name is only a label for the trace: the action sent is "sleep" with 1 ms, whose
        // handler returns without replying.
        if (name == std::string("sleep-without-reply"))
            message = ValueSet{{"action", std::string("sleep")}, {"ms", int64_t{1}}};
        EXPECT_EQ(connection->sendMessage(message).status, AppServiceResponseStatus::Failure);
    }
    // The connection still serves after each of them.
    EXPECT_EQ(connection->sendMessage(action("echo")).status, AppServiceResponseStatus::Success);
}

TEST_F(AppServiceBrokerTest, DeferredReplyFromAnotherThreadArrives) {
    auto connection = connect();
    EXPECT_EQ(connection->sendMessage(action("later")).status, AppServiceResponseStatus::Success);
}

TEST_F(AppServiceBrokerTest, OnlyTheFirstReplyIsAccepted) {
    auto connection = connect();
    EXPECT_EQ(connection->sendMessage(action("twice")).status, AppServiceResponseStatus::Success);
    connection.reset();
    broker.reset(); // the handler has finished once the broker's threads are joined
    // The client sees the first reply alone, so the outcome of the second has to come from the
    // library, where the handler recorded it.
    EXPECT_EQ(libraryFunction<int32_t (*)()>("testAppServiceSecondReplyStatus")(),
              static_cast<int>(AppServiceResponseStatus::Failure));
}

TEST_F(AppServiceBrokerTest, ASilentServiceTimesOut) {
    AppServiceBrokerSettings settings = broker->settings();
    // Changing a copy of the current settings keeps the long time-out for opening; only the wait
    // for replies becomes short.
    settings.requestTimeout = 200ms;
    broker->setSettings(settings);
    auto connection = connect();
    // With the time-out at 200 ms, a loaded machine has 1300 ms to spare before the check on
    // elapsed time fails. The status Unknown also tells a time-out from a handler that ended
    // without a reply, which gives Failure.
    constexpr auto kSilence = 1500ms;
    const auto started = std::chrono::steady_clock::now();
    const auto response = connection->sendMessage(
        ValueSet{{"action", std::string("sleep")}, {"ms", int64_t{kSilence.count()}}});
    EXPECT_EQ(response.status, AppServiceResponseStatus::Unknown);
    // Answered by the time-out, not by the handler's end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kSilence);
}

TEST_F(AppServiceBrokerTest, ForceClosedServiceFailsPendingRequestsAndTellsTheClient) {
    auto connection = connect();
    std::promise<AppServiceClosedStatus> closed;
    // A promise takes one value, so a second call of this handler would throw.
    connection->addServiceClosed([&](AppServiceClosedStatus status) { closed.set_value(status); });
    const int canceledBefore = canceledCount();
    const int sleepsBefore = sleepRequestsSeen();

    // The handler is already running this request (it returns after 1 s without a reply): it
    // ends with the handler, as a failure, while the client hears of the close at once, before
    // the handler has ended.
    constexpr auto kBusy = 1000ms;
    const auto started = std::chrono::steady_clock::now();
    // sendMessage blocks until the request ends, so it needs a thread of its own. The async policy
    // is required: a deferred call would not start before get(), and the loop below would wait in
    // vain. If an ASSERT returns early, the future's destructor waits for the call, so the
    // connection it uses is still alive.
    auto pending = std::async(std::launch::async, [&] {
        return connection
            ->sendMessage(ValueSet{{"action", std::string("sleep")}, {"ms", int64_t{kBusy.count()}}})
            .status;
    });
    // Close once the handler runs the request, however long that takes on a loaded machine.
    const auto giveUp = std::chrono::steady_clock::now() + TestSupport::kHangGuard;
    while (sleepRequestsSeen() == sleepsBefore && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    // The loop ends either when the request is seen or at the deadline; this tells the two apart.
    ASSERT_GT(sleepRequestsSeen(), sleepsBefore);
    AppServiceBrokerTesting::forceCloseServiceSides(*broker);

    auto closedStatus = closed.get_future();
    ASSERT_EQ(closedStatus.wait_for(TestSupport::kHangGuard), std::future_status::ready);
    // The clock started before the request was sent, so less than 1000 ms proves that the
    // notification came before the handler could have ended.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kBusy);
    EXPECT_EQ(closedStatus.get(), AppServiceClosedStatus::Canceled);
    ASSERT_EQ(pending.wait_for(TestSupport::kHangGuard), std::future_status::ready);
    EXPECT_EQ(pending.get(), AppServiceResponseStatus::Failure);
    // The connection does not recover: a later request fails even though the service would answer
    // "echo".
    EXPECT_EQ(connection->sendMessage(action("echo")).status, AppServiceResponseStatus::Failure);

    broker.reset(); // waits for the broker's threads
    EXPECT_EQ(canceledCount(), canceledBefore + 1);
    // Abort goes with a close from the service side; a close by the client gives Terminating, as a
    // later test checks.
    EXPECT_EQ(lastReason(), static_cast<int>(BackgroundTaskCancellationReason::Abort));
}

// A request that a handler has started is carried out whatever happens to the connection, so it
// keeps the handler's answer: reporting a failure would make the caller retry it, and the late
// first run could then overwrite what the caller did next.
TEST_F(AppServiceBrokerTest, AStartedRequestKeepsItsHandlersAnswerWhenTheServiceSideCloses) {
    auto connection = connect();
    const int seenBefore = laterRequestsSeen();
    auto pending = std::async(std::launch::async, [&] {
        return connection->sendMessage(ValueSet{{"action", std::string("later")}, {"i", int64_t{5}}});
    });
    // Close once the handler has it (on a loaded machine that takes longer than any fixed
    // pause); its answer comes 50 ms after it started.
    const auto giveUp = std::chrono::steady_clock::now() + TestSupport::kHangGuard;
    while (laterRequestsSeen() == seenBefore && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    ASSERT_GT(laterRequestsSeen(), seenBefore);
    // The close falls between the handler's start and its answer. Unlike the "sleep" request
    // above, this one does get a reply, and that reply must still reach the caller.
    AppServiceBrokerTesting::forceCloseServiceSides(*broker);
    ASSERT_EQ(pending.wait_for(TestSupport::kHangGuard), std::future_status::ready);
    const AppServiceResponse response = pending.get();
    EXPECT_EQ(response.status, AppServiceResponseStatus::Success);
    // The 5 sent must come back, which shows that the reply's content arrived and not just a
    // status. A value of another type would make std::get throw and fail the test.
    EXPECT_EQ(std::get<int64_t>(response.message.lookup("i")), 5);
}

TEST_F(AppServiceBrokerTest, FailNextSendsHook) {
    auto connection = connect();
    // The count goes down with each send: two fail, and the third succeeds on the same connection,
    // so a failed send does not close it.
    AppServiceBrokerTesting::failNextSends(*broker, 2);
    EXPECT_EQ(connection->sendMessage(action("echo")).status, AppServiceResponseStatus::Failure);
    EXPECT_EQ(connection->sendMessage(action("echo")).status, AppServiceResponseStatus::Failure);
    EXPECT_EQ(connection->sendMessage(action("echo")).status, AppServiceResponseStatus::Success);
}

TEST_F(AppServiceBrokerTest, ServiceThatEndsItsTaskClosesTheConnection) {
    auto connection = connect();
    std::promise<AppServiceClosedStatus> closed;
    connection->addServiceClosed([&](AppServiceClosedStatus status) { closed.set_value(status); });
    // The request that ends the task still gets its reply; the close is reported separately, as
    // Completed and not Canceled.
    EXPECT_EQ(connection->sendMessage(action("end")).status, AppServiceResponseStatus::Success);
    auto closedStatus = closed.get_future();
    ASSERT_EQ(closedStatus.wait_for(TestSupport::kHangGuard), std::future_status::ready);
    EXPECT_EQ(closedStatus.get(), AppServiceClosedStatus::Completed);
    EXPECT_EQ(connection->sendMessage(action("echo")).status, AppServiceResponseStatus::Failure);
}

TEST_F(AppServiceBrokerTest, OpenReportsWhyAServiceCannotBeReached) {
    struct Case {
        const char* family;
        const char* service;
        AppServiceConnectionStatus expected;
    };
    // The class name is one that works elsewhere, so the library is the only thing that can be
    // missing.
    broker->registerService(kFamily, "no.library", "NoSuchLibrary", "Test.AppService");
    // An unknown family means the app is not installed. In a known family, an unregistered service
    // is unavailable; a registered one whose library or class cannot be had makes the app
    // unavailable; and one whose class is found but does not stay running makes the service
    // unavailable.
    const Case cases[] = {
        {"other.family", kService, AppServiceConnectionStatus::AppNotInstalled},
        {kFamily, "no.such.service", AppServiceConnectionStatus::AppServiceUnavailable},
        {kFamily, "no.library", AppServiceConnectionStatus::AppUnavailable},
        {kFamily, "Test.Missing", AppServiceConnectionStatus::AppUnavailable},
        {kFamily, "Test.NoDeferral", AppServiceConnectionStatus::AppServiceUnavailable},
        {kFamily, "Test.FailingRun", AppServiceConnectionStatus::AppServiceUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        AppServiceConnection connection(*broker);
        connection.setPackageFamilyName(c.family);
        connection.setAppServiceName(c.service);
        EXPECT_EQ(connection.open(), c.expected);
        // After a failed open, sending must answer Failure at once instead of waiting or throwing.
        EXPECT_EQ(connection.sendMessage(action("echo")).status, AppServiceResponseStatus::Failure);
    }
    auto connection = connect();
    EXPECT_EQ(connection->open(), AppServiceConnectionStatus::Unknown); // a connection opens once
}

TEST_F(AppServiceBrokerTest, LibraryFolderCanPointElsewhere) {
    // The fixture has already loaded the library through testLibrary(), yet opening must fail: the
    // broker has to go by the folder it was given.
    broker->setLibraryFolder("/nonexistent-folder");
    AppServiceConnection connection(*broker);
    connection.setPackageFamilyName(kFamily);
    connection.setAppServiceName(kService);
    EXPECT_EQ(connection.open(), AppServiceConnectionStatus::AppUnavailable);
}

// A client reconnects from inside its closed handler, as the storage client does: no broker
// lock may be held while the handler runs.
TEST_F(AppServiceBrokerTest, ClosedHandlerMayReconnect) {
    auto connection = connect();
    std::promise<AppServiceResponseStatus> reconnected;
    // Lives outside the handler so that the new connection outlasts the call that makes it.
    std::unique_ptr<AppServiceConnection> replacement;
    connection->addServiceClosed([&](AppServiceClosedStatus) {
        replacement = std::make_unique<AppServiceConnection>(*broker);
        replacement->setPackageFamilyName(kFamily);
        replacement->setAppServiceName(kService);
        // Unknown stands for a failed open here, so the final check tells it from a request that
        // was refused with Failure.
        if (replacement->open() != AppServiceConnectionStatus::Success)
            reconnected.set_value(AppServiceResponseStatus::Unknown);
        else
            reconnected.set_value(replacement->sendMessage(action("echo")).status);
    });
    AppServiceBrokerTesting::forceCloseServiceSides(*broker);
    auto result = reconnected.get_future();
    ASSERT_EQ(result.wait_for(TestSupport::kHangGuard), std::future_status::ready);
    EXPECT_EQ(result.get(), AppServiceResponseStatus::Success);
    // The handler set the promise after its last use of the replacement, so once the result is
    // ready this thread may destroy it.
    replacement.reset();
}

TEST_F(AppServiceBrokerTest, ClosingTheClientCancelsTheTaskAndReleasesTheServiceObjects) {
    const int canceledBefore = canceledCount();
    {
        // The scope destroys the connection while the broker still exists, so the cancellation
        // comes from the client's close and not from the broker's end.
        auto connection = connect();
        EXPECT_EQ(canUnloadNow(), kMayNotUnload);
        EXPECT_EQ(connection->sendMessage(action("echo")).status, AppServiceResponseStatus::Success);
    }
    // Joining the threads first makes sure that the cancellation has run and the service's objects
    // are released before the checks below.
    broker.reset();
    EXPECT_EQ(canceledCount(), canceledBefore + 1);
    EXPECT_EQ(lastReason(), static_cast<int>(BackgroundTaskCancellationReason::Terminating));
    EXPECT_EQ(canUnloadNow(), kMayUnload);
}

TEST_F(AppServiceBrokerTest, ConcurrentRequestsAreAllAnswered) {
    auto connection = connect();
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int i = 0; i < 32; ++i) {
        threads.emplace_back([&, i] {
            // Even numbers get an immediate reply and odd ones a deferred reply, so 16 of each
            // overlap on one connection. Since "i" differs in each message, comparing the whole
            // reply also catches an answer handed to the wrong caller.
            const ValueSet message{{"action", std::string(i % 2 ? "later" : "echo")}, {"i", int64_t{i}}};
            const auto response = connection->sendMessage(message);
            if (response.status == AppServiceResponseStatus::Success && response.message == message)
                ++answered;
        });
    }
    // All threads must be joined before the count is read and before the connection they share is
    // destroyed.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(answered.load(), 32);
}
