// The local storage client through the app-service broker, which activates the real OndrixStorage
// from beside this program, on a temporary package folder: operations, failures, the retry after
// a failed first run, reconnection after the service side closes, and the time-outs.
#include "ClientTestSupport.h"
#include "client/Library.h"
#include "client/UwpLocalStorageClient.h"
#include "service/StorageServiceIdentity.h"
#include "support/Eventually.h"
#include "support/HangGuard.h"
#include "support/TemporaryDataFolder.h"

#include <Ondrix/Platform/AppModel.h>
#include <Ondrix/Platform/AppServiceBroker.h>
#include <Ondrix/Platform/AppServiceBrokerTesting.h>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <future>
#include <thread>

using namespace Ondrix;
using namespace std::chrono_literals;
using ClientTest::Caller;
using ClientTest::failureOf;
using ClientTest::inLayout;
using InterfaceContract::InterfacePtr;
using Platform::AppServiceBroker;
using Platform::AppServiceBrokerSettings;
using Platform::AppServiceBrokerTesting;
using StorageClient::IStorage;
using StorageClient::UwpLocalStorageClient;
using TestSupport::eventually;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kExecuteCommand = "Ondrix::StorageClient::UwpLocalStorageClient::executeCommand";
constexpr const char* kConnect = "Ondrix::StorageClient::UwpLocalStorageClient::connect";
constexpr const char* kTransportFailure =
    "response.Status() != TResponseStatus::Success in UwpLocalStorageClient::sendMessage";

class LocalStorageClientTest : public ::testing::Test {
protected:
    void SetUp() override { Storage::registerStorageService(broker); }

    // A client and the host's view of it; the client pointer lives as long as the interface.
    struct Made {
        UwpLocalStorageClient* client;
        Caller caller;
    };
    Made make() {
        auto* client = new UwpLocalStorageClient(broker);
        return {client, Caller{client->asInterface<IStorage>()}};
    }

    TestSupport::TemporaryDataFolder root;
    AppServiceBroker broker;
};

} // namespace

TEST_F(LocalStorageClientTest, WritesReadsIteratesAndRemovesThroughTheService) {
    const Made made = make();
    const Caller& storage = made.caller;
    EXPECT_TRUE(storage.exists());
    EXPECT_EQ(storage.next("environment", ""), ""); // an empty group

    storage.write("environment", "b", "second");
    storage.write("environment", "a", "first");
    storage.write("environment", "c", std::string("third\0hidden", 12)); // texts end at a zero
    EXPECT_EQ(storage.read("environment", "a"), "first");
    EXPECT_EQ(storage.read("environment", "c"), "third");
    std::vector<std::string> keys;
    for (std::string key = storage.next("environment", ""); !key.empty();
         key = storage.next("environment", key))
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
    storage.remove("environment", "b");
    EXPECT_EQ(storage.next("environment", "a"), "c");
    EXPECT_EQ(made.client->connectionCount(), 1);
}

TEST_F(LocalStorageClientTest, ServiceFailuresArriveInTheLayout) {
    const Made made = make();
    const std::string missing = failureOf([&] { made.caller.read("environment", "missing"); });
    EXPECT_TRUE(inLayout(missing, kExecuteCommand,
                         "Read file error: file " + root.root() + "/environment/missing is not exist"));
    EXPECT_TRUE(inLayout(failureOf([&] { made.caller.write("environment", "../escape", "x"); }),
                         kExecuteCommand, "Invalid key name"));
    // A failed first run is run once more after reconnecting, whatever the failure was.
    EXPECT_EQ(made.client->connectionCount(), 3);
}

TEST_F(LocalStorageClientTest, CreateLocalStorageSucceedsWithNothingWhenTheServiceIsUnavailable) {
    struct Case {
        const char* name;
        std::function<void(AppServiceBroker&)> setUp;
    };
    const std::vector<Case> cases = {
        {"no such service", [](AppServiceBroker&) {}},
        {"library missing",
         [](AppServiceBroker& other) {
             other.registerService(Platform::kPackageFamilyName, Storage::kStorageAppServiceName,
                                   "OndrixNoSuchStorage", Storage::kStorageServiceClassId);
         }},
        {"class unknown",
         [](AppServiceBroker& other) {
             other.registerService(Platform::kPackageFamilyName, Storage::kStorageAppServiceName,
                                   Storage::kStorageServiceLibrary, "Ondrix.Storage.NoSuchService");
         }},
    };
    for (const Case& unavailable : cases) {
        SCOPED_TRACE(unavailable.name);
        AppServiceBroker other;
        unavailable.setUp(other);
        auto library = (new StorageClient::Library(other))->asInterface<StorageClient::ILibrary>();
        InterfacePtr<IStorage> storage;
        EXPECT_EQ(library->createLocalStorage(storage.put()), InterfaceContract::S_OK_RESULT);
        EXPECT_FALSE(storage);
        EXPECT_TRUE(inLayout(failureOf([&] { UwpLocalStorageClient client(other); }), kConnect,
                             "Failed to connect to service"));
    }
    auto library = (new StorageClient::Library(broker))->asInterface<StorageClient::ILibrary>();
    InterfacePtr<IStorage> storage;
    ASSERT_EQ(library->createLocalStorage(storage.put()), InterfaceContract::S_OK_RESULT);
    EXPECT_TRUE(storage);
}

TEST_F(LocalStorageClientTest, AFailedFirstRunIsRetriedOnceAfterReconnecting) {
    const Made made = make();
    made.caller.write("placement", "key", "value");

    AppServiceBrokerTesting::failNextSends(broker, 1);
    EXPECT_EQ(made.caller.read("placement", "key"), "value"); // the second run's result
    EXPECT_EQ(made.client->connectionCount(), 2);

    AppServiceBrokerTesting::failNextSends(broker, 2);
    EXPECT_EQ(failureOf([&] { made.caller.read("placement", "key"); }), kTransportFailure);
    EXPECT_EQ(made.client->connectionCount(), 3); // one reconnection per call, no more

    EXPECT_EQ(made.caller.read("placement", "key"), "value");
}

TEST_F(LocalStorageClientTest, AFailedPingIsFalseWithoutRetrying) {
    const Made made = make();
    AppServiceBrokerTesting::failNextSends(broker, 1);
    EXPECT_FALSE(made.caller.exists());
    EXPECT_EQ(made.client->connectionCount(), 1);
    EXPECT_TRUE(made.caller.exists());
}

TEST_F(LocalStorageClientTest, ReconnectsWhenTheServiceSideCloses) {
    const Made made = make();
    made.caller.write("placement", "key", "value");
    AppServiceBrokerTesting::forceCloseServiceSides(broker);
    ASSERT_TRUE(eventually([&] { return made.client->connectionCount() == 2; }));
    ASSERT_TRUE(eventually([&] { return made.caller.exists(); }));
    EXPECT_EQ(made.caller.read("placement", "key"), "value");
    EXPECT_EQ(made.client->connectionCount(), 2); // served by the closed handler's connection
}

// Four callers while the service side is closed again and again: every call ends, with its
// result or a clear failure, and no handler or worker touches a released client.
TEST_F(LocalStorageClientTest, CallsEndWhileTheServiceSideIsClosedAndReopened) {
    constexpr int kCallers = 4;
    Made made = make();
    std::atomic<bool> stop{false};
    std::atomic<int> succeeded{0};
    std::atomic<int> failed{0};
    std::vector<std::future<std::vector<std::string>>> callers;
    for (int t = 0; t < kCallers; ++t) {
        callers.push_back(std::async(std::launch::async, [&, t] {
            std::vector<std::string> problems;
            for (int i = 0; !stop; ++i) {
                const std::string key = "caller" + std::to_string(t);
                const std::string value = key + " value " + std::to_string(i);
                try {
                    made.caller.write("environment", key, value);
                    const std::string read = made.caller.read("environment", key);
                    if (read != value)
                        problems.push_back("read \"" + read + "\" after writing \"" + value + "\"");
                    else
                        ++succeeded;
                } catch (const std::exception& error) {
                    ++failed;
                    const std::string text = error.what();
                    if (text != kTransportFailure &&
                        text.find("Failed to connect to service") == std::string::npos)
                        problems.push_back("unclear failure: " + text);
                }
                made.caller.exists(); // never raises
            }
            return problems;
        }));
    }
    for (int round = 0; round < 20; ++round) {
        std::this_thread::sleep_for(50ms);
        AppServiceBrokerTesting::forceCloseServiceSides(broker);
        if (round % 4 == 3)
            AppServiceBrokerTesting::failNextSends(broker, 2 * kCallers); // some calls then fail both runs
    }
    std::this_thread::sleep_for(100ms);
    stop = true;
    for (auto& caller : callers) {
        ASSERT_EQ(caller.wait_for(TestSupport::kHangGuard), std::future_status::ready) << "a call hangs";
        for (const std::string& problem : caller.get())
            ADD_FAILURE() << problem;
    }
    EXPECT_GT(succeeded.load(), 0);
    RecordProperty("succeeded", succeeded.load());
    RecordProperty("failed", failed.load());
    // Afterwards the client works again (through a reconnection if the last one was closed).
    made.caller.write("environment", "after", "value");
    EXPECT_EQ(made.caller.read("environment", "after"), "value");
    // Released while closed handlers may still be reconnecting: they hold the link, not the client.
    AppServiceBrokerTesting::forceCloseServiceSides(broker);
    made.caller.storage.reset();
}

// OndrixStorageClient carries the storage service too, with the same activation entries.
TEST_F(LocalStorageClientTest, TheClientLibraryServesTheStorageServiceItself) {
    AppServiceBroker other;
    other.registerService(Platform::kPackageFamilyName, Storage::kStorageAppServiceName,
                          "OndrixStorageClient", Storage::kStorageServiceClassId);
    UwpLocalStorageClient client(other);
    client.write("updateServer", "key", "served by the client library");
    EXPECT_EQ(client.read("updateServer", "key"), "served by the client library");
}

// ---- a service that answers late ----------------------------------------------------------

class SlowServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        module = ::dlopen(ONDRIX_CLIENT_SLOW_SERVICE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << ::dlerror();
        setRunDelay = reinterpret_cast<void (*)(int)>(::dlsym(module, "clientSlowServiceSetRunDelay"));
        ASSERT_NE(setRunDelay, nullptr);
        setRunDelay(0);
        broker.registerService(Platform::kPackageFamilyName, Storage::kStorageAppServiceName,
                               "StorageClientSlowService", Storage::kStorageServiceClassId);
    }
    void TearDown() override {
        if (setRunDelay)
            setRunDelay(0);
    }

    void* module = nullptr;
    void (*setRunDelay)(int) = nullptr;
    AppServiceBroker broker;
};

TEST_F(SlowServiceTest, AReplyThatTakesTooLongFailsTheCallInTime) {
    AppServiceBrokerSettings settings = broker.settings();
    settings.requestTimeout = 300ms;
    broker.setSettings(settings);
    UwpLocalStorageClient client(broker);
    EXPECT_EQ(client.read("delay", "0"), "0");

    constexpr auto kReplyDelay = 1500ms;
    const auto started = Clock::now();
    const std::string failure = failureOf([&] { client.read("delay", std::to_string(kReplyDelay.count())); });
    // Two runs of 300 ms and a reconnection, over before the replies of both runs could have
    // come; without the time-out the reply would arrive. The broker's answer comes before the
    // client's own limit, so the caller always gets its text.
    EXPECT_LT(Clock::now() - started, 2 * kReplyDelay);
    EXPECT_EQ(failure, kTransportFailure);
    EXPECT_EQ(client.read("delay", "10"), "10"); // the client is still usable
}

TEST_F(SlowServiceTest, AConnectionThatTakesTooLongToOpenFailsInTime) {
    constexpr auto kRunDelay = 1500ms;
    setRunDelay(static_cast<int>(kRunDelay.count()));
    AppServiceBrokerSettings settings = broker.settings();
    settings.openTimeout = 300ms;
    broker.setSettings(settings);
    const auto started = Clock::now();
    EXPECT_TRUE(inLayout(failureOf([&] { UwpLocalStorageClient client(broker); }), kConnect,
                         "Failed to connect to service"));
    EXPECT_LT(Clock::now() - started, kRunDelay); // not waiting for the task's start
}
