// The storage service as clients reach it: through the app-service broker, which activates the
// real OndrixStorage library from beside this program, on a temporary package folder.
#include "service/StorageServiceIdentity.h"
#include "support/HangGuard.h"
#include "support/TemporaryDataFolder.h"

#include <Ondrix/Platform/AppModel.h>
#include <Ondrix/Platform/AppServiceBroker.h>
#include <Ondrix/Platform/AppServiceBrokerTesting.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <future>
#include <thread>

using namespace Ondrix::Platform;
using namespace std::chrono_literals;

namespace {

// When the broker has already loaded this library, dlopen gives the same image again, so the
// answer counts the objects that the running service holds. A result of -1 means that the library
// or its function was not found.
int canUnloadNow() {
    void* library = dlopen(ONDRIX_STORAGE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return -1;
    auto function = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(library, "DllCanUnloadNow"));
    return function ? function() : -1;
}

class StorageEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The service is registered before the connection opens, and both names are set before
        // open, which needs them to find the service.
        broker = std::make_unique<AppServiceBroker>();
        Ondrix::Storage::registerStorageService(*broker);
        connection = std::make_unique<AppServiceConnection>(*broker);
        connection->setPackageFamilyName(kPackageFamilyName);
        connection->setAppServiceName(Ondrix::Storage::kStorageAppServiceName);
        ASSERT_EQ(connection->open(), AppServiceConnectionStatus::Success);
    }

    AppServiceResponse send(const std::string& command, const std::string& group, const std::string& key,
                            const std::string* data = nullptr) {
        ValueSet message{{"command", command}, {"group", group}, {"key", key}};
        // A null pointer leaves the "data" entry out altogether, which is not the same request as
        // one with empty data.
        if (data)
            message.insert("data", *data);
        return connection->sendMessage(message);
    }

    TestSupport::TemporaryDataFolder root;
    // Members go in reverse order: the connection first, then the broker it was built on, and the
    // temporary folder last, when nothing should be using it any more.
    std::unique_ptr<AppServiceBroker> broker;
    std::unique_ptr<AppServiceConnection> connection;
};

} // namespace

TEST_F(StorageEndToEndTest, ConcurrentWritesOfDistinctKeysAllReadBack) {
    constexpr int kWrites = 100;
    std::vector<std::future<AppServiceResponse>> writes;
    for (int i = 0; i < kWrites; ++i) {
        // launch::async gives each write a thread of its own, so up to 100 requests share the one
        // connection at a time. The local data outlives its use, since send returns only with the
        // response.
        writes.push_back(std::async(std::launch::async, [this, i] {
            const std::string data = "value " + std::to_string(i);
            return send("write", "environment", "key" + std::to_string(i), &data);
        }));
    }
    for (auto& write : writes) {
        // Collecting all the writes here before the first read keeps a read from overtaking the
        // write of its key.
        const AppServiceResponse response = write.get();
        ASSERT_EQ(response.status, AppServiceResponseStatus::Success);
        EXPECT_EQ(response.message.lookupString("status"), "success");
    }
    for (int i = 0; i < kWrites; ++i) {
        const AppServiceResponse response = send("read", "environment", "key" + std::to_string(i));
        ASSERT_EQ(response.status, AppServiceResponseStatus::Success);
        EXPECT_EQ(response.message.lookupString("response"), "value " + std::to_string(i));
        // Looks past the service at the disk, to show that the values landed in the temporary
        // folder.
        std::ifstream file(root.root() + "/environment/key" + std::to_string(i));
        EXPECT_TRUE(file.good());
    }
}

TEST_F(StorageEndToEndTest, FailuresTravelAsRepliesWithTheirText) {
    const AppServiceResponse ping = connection->sendMessage(ValueSet{});
    ASSERT_EQ(ping.status, AppServiceResponseStatus::Success);
    // An empty message works as a ping. Comparing whole sets also shows that the reply has no
    // further entries.
    EXPECT_EQ(ping.message, (ValueSet{{"status", std::string("success")}, {"response", std::string()}}));
    const AppServiceResponse missing = send("read", "environment", "missing");
    // Two statuses are in play: the outer one tells that a reply arrived, the "status" entry
    // whether the storage did its work. A missing file fails only the inner one.
    ASSERT_EQ(missing.status, AppServiceResponseStatus::Success);
    EXPECT_EQ(missing.message.lookupString("status"), "failed");
    EXPECT_EQ(missing.message.lookupString("response"),
              "Read file error: file " + root.root() + "/environment/missing is not exist");
}

TEST_F(StorageEndToEndTest, ForceClosedServiceGivesAFailureAndAClosedEvent) {
    std::promise<AppServiceClosedStatus> closed;
    // Added before the forced close, so that the event cannot pass unseen.
    connection->addServiceClosed([&](AppServiceClosedStatus status) { closed.set_value(status); });
    AppServiceBrokerTesting::forceCloseServiceSides(*broker);
    auto closedStatus = closed.get_future();
    // The bounded wait makes a missing event a test failure instead of a hang.
    ASSERT_EQ(closedStatus.wait_for(TestSupport::kHangGuard), std::future_status::ready);
    EXPECT_EQ(closedStatus.get(), AppServiceClosedStatus::Canceled);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(send("read", "environment", "k").status, AppServiceResponseStatus::Failure);
    // A closed connection fails at once instead of waiting out the request's time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, broker->settings().requestTimeout);
}

TEST_F(StorageEndToEndTest, LibraryMayUnloadOnceEveryObjectIsGone) {
    // A finished request proves the service is live, so that the first check is about real
    // objects.
    EXPECT_EQ(send("next", "environment", "").status, AppServiceResponseStatus::Success);
    EXPECT_EQ(canUnloadNow(), kMayNotUnload);
    // The connection goes before the broker because it was built on a reference to it.
    connection.reset();
    broker.reset(); // waits until the service has wound down
    EXPECT_EQ(canUnloadNow(), kMayUnload);
}
