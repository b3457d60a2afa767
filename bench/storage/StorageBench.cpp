// The storage speed table in one run: each row is ours ÷ a reference measured side by side, 1 KiB
// values, the same client code driving both sides.
// - TCP server, one request per connection as the protocol has it, against a redis-server of our
//   own on a free loopback port (durable: append-only file flushed on every write) when one is
//   installed; without it those rows say "not measured".
// - A read through createLocalStorage (the local client, the broker and the storage service)
//   against reading the key's file directly, and a read through the broker against the store's
//   own read.
// - The storage threads' wake-ups while idle.

#include <Ondrix/Platform/AppModel.h>
#include <Ondrix/Platform/AppServiceBroker.h>
#include <Ondrix/StorageClient/StorageCalls.h>

#include "bench/BenchRepetitions.h"
#include "client/UwpLocalStorageClient.h"
#include "service/StorageServiceIdentity.h"
#include "store/UwpStorage.h"
#include "support/TcpTestClient.h"
#include "tcp/TcpServer.h"

#include <Network/TcpListener.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Ondrix::Storage;
using namespace OndrixFramework::Network;
namespace fs = std::filesystem;
namespace Platform = Ondrix::Platform;

namespace {

constexpr std::size_t kValueSize = 1024;
constexpr int kKeyCount = 1000;
constexpr int kClients = 8;
const std::string kValue(kValueSize, 'v');

std::string keyOf(int64_t i) {
    return "bench-" + std::to_string(i % kKeyCount);
}

// Each client thread starts at its own stretch of the keys, on ours and on the reference alike,
// so that both sides of a row meet the same keys.
int64_t firstKeyOf(const benchmark::State& state) {
    return state.thread_index() * kKeyCount / kClients;
}

// A fresh folder under the system's temporary folder, removed at exit; ours and the reference's
// files live on the same file system.
struct TemporaryFolder {
    explicit TemporaryFolder(const char* name) {
        std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        path = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};

// ---- ours ----

// The store on a temporary root, its TCP server, and the local client as a host gets it from the
// client library's createLocalStorage; the broker activates OndrixStorage from beside this program.
struct Ours {
    TemporaryFolder root{"ondrix-storage-bench"};
    TcpServer* server = nullptr;
    Ondrix::InterfaceContract::InterfacePtr<ITcpServer> serverOwner;
    Platform::AppServiceBroker broker;
    Ondrix::InterfaceContract::InterfacePtr<Ondrix::StorageClient::IStorage> local;
    std::unique_ptr<Platform::AppServiceConnection> connection;

    Ours() {
        ::setenv("ONDRIX_LOCAL_FOLDER", root.path.c_str(), 1);
        TcpServerSettings settings;
        settings.endpoint = IPEndPoint(IPAddress::loopback(), 0);
        server = new TcpServer(UwpStorage::instance(), settings);
        serverOwner = server->asInterface<ITcpServer>();
        server->start();

        registerStorageService(broker);
        // What createLocalStorage hands a host.
        local = (new Ondrix::StorageClient::UwpLocalStorageClient(broker))
                    ->asInterface<Ondrix::StorageClient::IStorage>();
        connection = std::make_unique<Platform::AppServiceConnection>(broker);
        connection->setPackageFamilyName(Platform::kPackageFamilyName);
        connection->setAppServiceName(kStorageAppServiceName);
        if (connection->open() != Platform::AppServiceConnectionStatus::Success)
            connection.reset();
        for (int k = 0; k < kKeyCount; ++k)
            UwpStorage::instance().write("bench", keyOf(k), kValue);
    }
    ~Ours() {
        server->stop();
        connection.reset();
        local.reset();
    }
};

Ours& ours() {
    static auto* made = new Ours; // to the end of the process, like the program's
    return *made;
}

void checkStatus(benchmark::State& state, const StorageResponse& reply) {
    if (reply.status != StorageResponse::kSuccess)
        state.SkipWithError(reply.message.c_str());
}

void BM_TcpWrite(benchmark::State& state) {
    const int32_t port = ours().server->port();
    int64_t i = firstKeyOf(state);
    for (auto _ : state)
        checkStatus(state, TcpTest::request(port, StorageCommand::Write, "bench", keyOf(i++), kValue));
    state.SetItemsProcessed(state.iterations());
}

void BM_TcpRead(benchmark::State& state) {
    const int32_t port = ours().server->port();
    int64_t i = firstKeyOf(state);
    for (auto _ : state) {
        const StorageResponse reply = TcpTest::request(port, StorageCommand::Read, "bench", keyOf(i++));
        checkStatus(state, reply);
        if (reply.message.size() != kValueSize)
            state.SkipWithError("short value");
    }
    state.SetItemsProcessed(state.iterations());
}

// The store's own durable write, with and without the flush of the group folder that makes the
// replacement itself survive a power cut: the cost of that flush.
template <bool kFolderFlush> void BM_StoreWrite(benchmark::State& state) {
    ours();
    BasicStorage& store = UwpStorage::instance();
    store.setFolderFlush(kFolderFlush);
    int64_t i = 0;
    for (auto _ : state)
        store.write("bench-direct", keyOf(i++), kValue);
    store.setFolderFlush(true);
    state.SetItemsProcessed(state.iterations());
}

void BM_StoreRead(benchmark::State& state) {
    ours();
    BasicStorage& store = UwpStorage::instance();
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.read("bench", keyOf(i++)));
    state.SetItemsProcessed(state.iterations());
}

// The key's file read with nothing in between: open, read to the end, close.
void BM_FileRead(benchmark::State& state) {
    const std::string folder = ours().root.path + "/bench/";
    std::string value;
    char buffer[4096];
    int64_t i = 0;
    for (auto _ : state) {
        const int fd = ::open((folder + keyOf(i++)).c_str(), O_RDONLY | O_CLOEXEC);
        value.clear();
        for (ssize_t count; fd >= 0 && (count = ::read(fd, buffer, sizeof buffer)) > 0;)
            value.append(buffer, static_cast<std::size_t>(count));
        if (fd >= 0)
            ::close(fd);
        if (value.size() != kValueSize)
            state.SkipWithError("short value");
    }
    state.SetItemsProcessed(state.iterations());
}

// The system calls of one durable write and nothing else, in the store's own root: create a
// file, write the value, flush it, close it, rename it into the group's folder, flush the folder.
// With several writers: each its own files, all in one folder, as the store's layout has it.
void BM_BareWrite(benchmark::State& state) {
    const std::string root = ours().root.path;
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::mkdirat(rootFd, "bench-bare", 0777);
    const int folderFd = ::openat(rootFd, "bench-bare", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0 || folderFd < 0)
        state.SkipWithError("no folder");
    int64_t i = firstKeyOf(state);
    for (auto _ : state) {
        const std::string temporary =
            ".bare-" + std::to_string(state.thread_index()) + "-" + std::to_string(i);
        const int fd = ::openat(rootFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, kValue.data(), kValue.size()) != ssize_t(kValue.size()) ||
            ::fsync(fd) != 0 || ::close(fd) != 0 ||
            ::renameat(rootFd, temporary.c_str(), folderFd, keyOf(i++).c_str()) != 0 ||
            ::fsync(folderFd) != 0) {
            state.SkipWithError("bare write failed");
            break;
        }
    }
    ::close(folderFd);
    ::close(rootFd);
    state.SetItemsProcessed(state.iterations());
}

void BM_BrokerRead(benchmark::State& state) {
    Ours& made = ours();
    if (!made.connection) {
        state.SkipWithError("the storage service cannot be opened");
        return;
    }
    int64_t i = 0;
    for (auto _ : state) {
        const Platform::ValueSet message{
            {"command", std::string("read")}, {"group", std::string("bench")}, {"key", keyOf(i++)}};
        const Platform::AppServiceResponse response = made.connection->sendMessage(message);
        if (response.status != Platform::AppServiceResponseStatus::Success ||
            response.message.lookupString("status") != "success")
            state.SkipWithError("request failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LocalClientRead(benchmark::State& state) {
    Ours& made = ours();
    if (!made.local) {
        state.SkipWithError("createLocalStorage gave no storage");
        return;
    }
    int64_t i = 0;
    for (auto _ : state) {
        if (Ondrix::StorageClient::read(made.local, "bench", keyOf(i++)).size() != kValueSize)
            state.SkipWithError("short value");
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- the reference: redis-server, spoken to in RESP over the same socket layer ----

std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/local/bin:/usr/bin:/bin";
    paths += ":/usr/sbin:/sbin";
    std::size_t start = 0;
    while (start <= paths.size()) {
        const std::size_t end = std::min(paths.find(':', start), paths.size());
        const fs::path candidate = fs::path(paths.substr(start, end - start)) / name;
        if (!candidate.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

std::unique_ptr<TcpClient> connectLoopback(int32_t port) {
    auto client = std::make_unique<TcpClient>();
    if (!client->connect("127.0.0.1", port, TcpTest::kConnectTimeoutMs))
        return nullptr;
    client->socket()->setReceiveTimeout(TcpTest::kReplyTimeoutMs);
    return client;
}

class RedisServer {
public:
    RedisServer() {
        const std::string program = findProgram("redis-server");
        if (program.empty())
            return;
        {
            TcpListener probe(IPEndPoint(IPAddress::loopback(), 0)); // a free loopback port
            probe.start();
            m_port = probe.localEndpoint().port();
        }
        // Durable as our writes are: every write is in the append-only file, flushed, before
        // it is acknowledged. No snapshots.
        std::vector<std::string> arguments = {program,        "--port",      std::to_string(m_port),
                                              "--bind",       "127.0.0.1",   "--dir",
                                              m_folder.path,  "--save",      "",
                                              "--appendonly", "yes",         "--appendfsync",
                                              "always",       "--daemonize", "no",
                                              "--loglevel",   "warning",     "--logfile",
                                              "/dev/null"};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The server ends with this program, also when the program is killed.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        if (m_pid < 0) {
            m_pid = 0;
            return;
        }
        // Ready once it accepts a connection; given up after five seconds.
        for (int attempt = 0; attempt < 100 && !m_ready; ++attempt) {
            if (connectLoopback(m_port))
                m_ready = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~RedisServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool available() const { return m_ready; }
    int32_t port() const { return m_port; }

private:
    TemporaryFolder m_folder{"ondrix-storage-bench-reference"};
    pid_t m_pid = 0;
    int32_t m_port = 0;
    bool m_ready = false;
};

RedisServer& redisServer() {
    static RedisServer instance; // stopped at exit
    return instance;
}

std::string bulk(const std::string& text) {
    return "$" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
}

std::string setCommand(const std::string& key) {
    return "*3\r\n" + bulk("SET") + bulk(key) + bulk(kValue);
}

std::string getCommand(const std::string& key) {
    return "*2\r\n" + bulk("GET") + bulk(key);
}

// The replies have known lengths ("+OK\r\n", or the 1 KiB value as a bulk string), so each is
// received whole and compared; no reply parser is needed.
const std::string kSetReply = "+OK\r\n";
const std::string kGetReply = bulk(kValue);

bool exchange(Socket& socket, const std::string& command, const std::string& expected) {
    std::string reply(expected.size(), '\0');
    return socket.send(command.data(), int64_t(command.size())) == 0 &&
           socket.receive(reply.data(), int64_t(reply.size())) == 0 && reply == expected;
}

// The keys the reads find, written once.
bool fillReference() {
    static std::once_flag once;
    static bool filled = false;
    std::call_once(once, [] {
        auto client = connectLoopback(redisServer().port());
        filled = client != nullptr;
        for (int k = 0; filled && k < kKeyCount; ++k)
            filled = exchange(*client->socket(), setCommand(keyOf(k)), kSetReply);
    });
    return filled;
}

// Durable writes on one connection per client, as a client of the reference keeps it.
void BM_ReferenceWrite(benchmark::State& state) {
    RedisServer& redis = redisServer();
    auto client = redis.available() ? connectLoopback(redis.port()) : nullptr;
    if (!client) {
        state.SkipWithError("redis-server not installed");
        return;
    }
    int64_t i = firstKeyOf(state);
    for (auto _ : state) {
        if (!exchange(*client->socket(), setCommand(keyOf(i++)), kSetReply)) {
            state.SkipWithError("SET failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Reads with a new connection per request, as ours has it.
void BM_ReferenceRead(benchmark::State& state) {
    RedisServer& redis = redisServer();
    if (!redis.available() || !fillReference()) {
        state.SkipWithError("redis-server not installed");
        return;
    }
    int64_t i = firstKeyOf(state);
    for (auto _ : state) {
        auto client = connectLoopback(redis.port());
        if (!client || !exchange(*client->socket(), getCommand(keyOf(i++)), kGetReply)) {
            state.SkipWithError("GET failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TcpWrite)->Name("TcpWrite/clients:1")->UseRealTime();
BENCHMARK(BM_ReferenceWrite)->Name("ReferenceWrite/clients:1")->UseRealTime();
BENCHMARK(BM_TcpWrite)->Name("TcpWrite/clients:8")->Threads(kClients)->UseRealTime();
BENCHMARK(BM_ReferenceWrite)->Name("ReferenceWrite/clients:8")->Threads(kClients)->UseRealTime();
BENCHMARK(BM_BareWrite)->Name("BareWrite")->UseRealTime();
BENCHMARK(BM_BareWrite)->Name("BareWrite/writers:8")->Threads(kClients)->UseRealTime();
BENCHMARK(BM_TcpRead)->Name("TcpRead/clients:1")->UseRealTime();
BENCHMARK(BM_ReferenceRead)->Name("ReferenceRead/clients:1")->UseRealTime();
BENCHMARK(BM_TcpRead)->Name("TcpRead/clients:8")->Threads(kClients)->UseRealTime();
BENCHMARK(BM_ReferenceRead)->Name("ReferenceRead/clients:8")->Threads(kClients)->UseRealTime();
BENCHMARK(BM_LocalClientRead)->Name("LocalClientRead")->UseRealTime();
BENCHMARK(BM_FileRead)->Name("FileRead")->UseRealTime();
BENCHMARK(BM_BrokerRead)->Name("BrokerRead")->UseRealTime();
BENCHMARK(BM_StoreRead)->Name("StoreRead")->UseRealTime();
BENCHMARK_TEMPLATE(BM_StoreWrite, false)->Name("StoreWrite/withoutFolderFlush")->UseRealTime();
BENCHMARK_TEMPLATE(BM_StoreWrite, true)->Name("StoreWrite/withFolderFlush")->UseRealTime();

// Keeps each benchmark's operations per second in every repetition, in the order they ran, for
// the table after the runs.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && rate != run.counters.end())
                rates[run.run_name.function_name].push_back(rate->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, std::vector<double>> rates;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One row: ours ÷ reference as rates (higher is better), or as how many times slower ours is;
// the median and the range of the quotients of the i-th repetitions of the two sides, which the
// interleaving ran close together.
void printRow(const RateReporter& reporter, const char* what, const std::string& ours,
              const std::string& reference, bool timesSlower, const char* target) {
    const auto a = reporter.rates.find(ours);
    const auto b = reporter.rates.find(reference);
    std::vector<double> ratios;
    if (a != reporter.rates.end() && b != reporter.rates.end()) {
        for (std::size_t i = 0; i < a->second.size() && i < b->second.size(); ++i) {
            if (a->second[i] > 0 && b->second[i] > 0)
                ratios.push_back(timesSlower ? b->second[i] / a->second[i] : a->second[i] / b->second[i]);
        }
    }
    if (ratios.empty()) {
        std::printf("%-62s not measured (%s or %s did not run)  target %s\n", what, ours.c_str(),
                    reference.c_str(), target);
        return;
    }
    std::printf("%-62s %10.0f/s vs %10.0f/s  %s %6.3f [%.3f-%.3f]  target %s\n", what, median(a->second),
                median(b->second), timesSlower ? "times slower" : "ratio", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), target);
}

// Context switches of every thread but the calling one, from the kernel's count.
long otherThreadsSwitches() {
    long total = 0;
    const std::string self = std::to_string(::gettid());
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self)
            continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::atol(line.substr(line.find(':') + 1).c_str());
        }
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    // Unless told otherwise: three repetitions of each, interleaved.
    BenchRepetitions arguments(argc, argv, 3);
    benchmark::Initialize(&arguments.argc(), arguments.argv());
    if (benchmark::ReportUnrecognizedArguments(arguments.argc(), arguments.argv()))
        return 1;
    // Started from the main thread, which lives as long as the program: the server is told to
    // end when the thread that started it does.
    redisServer();
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nours vs reference, 1 KiB values, median of each side's repetitions, ratio median "
                "[range]\n");
    if (!redisServer().available())
        std::printf("redis-server is not installed: the rows against it are not measured\n");
    printRow(reporter, "durable writes/s, 1 client, vs redis appendfsync always", "TcpWrite/clients:1",
             "ReferenceWrite/clients:1", false, ">= 0.9");
    printRow(reporter, "durable writes/s, 8 clients, vs the same with 8 clients", "TcpWrite/clients:8",
             "ReferenceWrite/clients:8", false, ">= 1.0");
    printRow(reporter, "durable writes, 1 client, vs the bare system calls (time)", "TcpWrite/clients:1",
             "BareWrite", true, "<= 1.2x");
    printRow(reporter, "the bare system calls of durable writes, 8 writers, vs redis 8 clients",
             "BareWrite/writers:8", "ReferenceWrite/clients:8", false, "(what the layout allows)");
    printRow(reporter, "durable writes, the store's own, vs the bare system calls (time)",
             "StoreWrite/withFolderFlush", "BareWrite", true, "(the part of the above in the store)");
    printRow(reporter, "reads/s, 1 client, new connection per request", "TcpRead/clients:1",
             "ReferenceRead/clients:1", false, ">= 1.0");
    printRow(reporter, "reads/s, 8 clients, new connection per request", "TcpRead/clients:8",
             "ReferenceRead/clients:8", false, ">= 1.5");
    printRow(reporter, "a read through createLocalStorage vs reading the file", "LocalClientRead", "FileRead",
             true, "<= 3x");
    printRow(reporter, "a read through the broker vs the store's own read", "BrokerRead", "StoreRead", true,
             "<= 1.5x");

    // The server, the broker and the local client stay as the runs left them, idle.
    ours();
    constexpr auto kIdle = std::chrono::seconds(2);
    const long before = otherThreadsSwitches();
    std::this_thread::sleep_for(kIdle);
    const long woken = otherThreadsSwitches() - before;
    std::printf("%-62s %10ld per 10 s  target 0 (the program's own timer is not part of this run)\n",
                "storage threads idle (TCP server, broker, local client)", woken * 10 / kIdle.count());
    // The store's folder goes with the run; the objects themselves live on, as in the program.
    ours().server->stop();
    std::error_code ignored;
    fs::remove_all(ours().root.path, ignored);
    benchmark::Shutdown();
    return 0;
}
