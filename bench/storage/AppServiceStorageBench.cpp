// Write and read operations per second for 1 KiB values: through the app-service broker and the
// OndrixStorage library (as the local storage client reaches the store), and straight on the
// store for comparison. Runs on a temporary package folder.
#include <Ondrix/Platform/AppModel.h>
#include <Ondrix/Platform/AppServiceBroker.h>

#include "service/StorageServiceIdentity.h"
#include "store/UwpStorage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace Ondrix;
using namespace Ondrix::Platform;

namespace {

constexpr std::size_t kValueSize = 1024;

// Makes a temporary folder and points ONDRIX_LOCAL_FOLDER at it for this process; the destructor
// removes the folder with its contents.
struct BenchRoot {
    BenchRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ondrix-bench-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it needs a writable string that is still alive
        // when the result is copied.
        folder = mkdtemp(pattern.data());
        setenv("ONDRIX_LOCAL_FOLDER", folder.c_str(), 1);
    }
    ~BenchRoot() {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing; an exception leaving
        // a destructor would end the process.
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
};

BenchRoot& benchRoot() {
    static BenchRoot root;
    return root;
}

struct Service {
    Service() {
        // The folder variable is set before the service is registered or opened, so nothing here
        // reaches the store under the caller's own setting.
        benchRoot();
        Ondrix::Storage::registerStorageService(broker);
        connection = std::make_unique<AppServiceConnection>(broker);
        connection->setPackageFamilyName(kPackageFamilyName);
        connection->setAppServiceName(Ondrix::Storage::kStorageAppServiceName);
        opened = connection->open() == AppServiceConnectionStatus::Success;
    }
    AppServiceBroker broker;
    std::unique_ptr<AppServiceConnection> connection;
    // Remembered instead of thrown, so that each broker benchmark can skip itself with a message
    // when open() failed.
    bool opened = false;
};

Service& service() {
    static Service* made = new Service; // lives to the end of the process, like the program's
    return *made;
}

// Two checks are needed: the response status comes from the connection, the "status" entry from
// the reply itself, and a request counts only when both report success.
void sendOrFail(benchmark::State& state, const ValueSet& message) {
    const AppServiceResponse response = service().connection->sendMessage(message);
    if (response.status != AppServiceResponseStatus::Success ||
        response.message.lookupString("status") != "success")
        state.SkipWithError("request failed");
}

void BM_BrokerWrite(benchmark::State& state) {
    if (!service().opened) {
        state.SkipWithError("the storage service cannot be opened");
        return;
    }
    // Built once outside the loop, so filling the 1 KiB string is not timed; every pass writes the
    // same key.
    const ValueSet message{{"command", std::string("write")},
                           {"group", std::string("bench")},
                           {"key", std::string("broker")},
                           {"data", std::string(kValueSize, 'b')}};
    for (auto _ : state)
        sendOrFail(state, message);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BrokerWrite)->UseRealTime();

void BM_BrokerRead(benchmark::State& state) {
    if (!service().opened) {
        state.SkipWithError("the storage service cannot be opened");
        return;
    }
    // Written straight to the store so that the read finds its key even when a filter leaves the
    // write benchmark out.
    Storage::UwpStorage::instance().write("bench", "broker", std::string(kValueSize, 'b'));
    const ValueSet message{
        {"command", std::string("read")}, {"group", std::string("bench")}, {"key", std::string("broker")}};
    for (auto _ : state)
        sendOrFail(state, message);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BrokerRead)->UseRealTime();

void BM_StoreWrite(benchmark::State& state) {
    // The direct benchmarks do not go through service(), so they set up the folder themselves
    // before taking the store instance.
    benchRoot();
    auto& store = Storage::UwpStorage::instance();
    const std::string value(kValueSize, 's');
    for (auto _ : state)
        store.write("bench", "store", value);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreWrite)->UseRealTime();

void BM_StoreRead(benchmark::State& state) {
    benchRoot();
    auto& store = Storage::UwpStorage::instance();
    store.write("bench", "store", std::string(kValueSize, 's'));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.read("bench", "store"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreRead)->UseRealTime();

} // namespace
