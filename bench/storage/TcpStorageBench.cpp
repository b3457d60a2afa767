// Round trips per second of the TCP storage server on loopback (1 KiB values, one request per
// connection as the protocol has it), and in the same run the same loops against a redis-server
// of our own on a free loopback port when one is installed, with the ratio of the two.

#include "TcpServer.h"
#include "TcpTestClient.h"
#include "store/UwpStorage.h"

#include <Network/TcpListener.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; posix_spawn below passes it on, so redis-server
// inherits our environment.
extern char** environ;

using namespace Ondrix::Storage;
using namespace OndrixFramework::Network;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kValueSize = 1024;
constexpr int kKeyCount = 1000;
const std::string kValue(kValueSize, 'v');

// The keys repeat after kKeyCount: 999 gives "bench-999", 1000 gives "bench-0" again. Long write
// loops therefore replace values, and read loops stay within the keys filled beforehand.
std::string keyOf(int64_t i) {
    return "bench-" + std::to_string(i % kKeyCount);
}

// ---- the storage server ----

struct StorageServer {
    fs::path root;
    TcpServer* server = nullptr;
    Ondrix::InterfaceContract::InterfacePtr<ITcpServer> owner;

    StorageServer() {
        root = fs::temp_directory_path() / ("ondrix-tcp-bench-" + std::to_string(::getpid()));
        // The name holds only the process id, so a folder left by an earlier process with the same
        // id is cleared first.
        fs::remove_all(root);
        fs::create_directories(root);
        ::setenv("ONDRIX_LOCAL_FOLDER", root.c_str(), 1);
        TcpServerSettings settings;
        // Port 0 lets the system choose a free port; the benchmarks ask server->port() for the
        // real one.
        settings.endpoint = IPEndPoint(IPAddress::loopback(), 0);
        server = new TcpServer(UwpStorage::instance(), settings);
        owner = server->asInterface<ITcpServer>();
        server->start();
    }
    ~StorageServer() {
        // The server is stopped while owner still holds it, and the folder goes last, when no
        // request can be writing there.
        server->stop();
        owner.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// Started at first use and kept until exit. Every benchmark that uses the store calls this first,
// because the constructor sets the folder variable.
StorageServer& storageServer() {
    static StorageServer instance;
    return instance;
}

// In a failed reply the message field carries the error text; in a successful read it carries the
// value, which is why BM_StorageRead measures its size.
void checkStatus(benchmark::State& state, const StorageResponse& reply) {
    if (reply.status != StorageResponse::kSuccess) {
        state.SkipWithError(reply.message.c_str());
    }
}

void BM_StorageWrite(benchmark::State& state) {
    const int32_t port = storageServer().server->port();
    int64_t i = 0;
    for (auto _ : state) {
        checkStatus(state, TcpTest::request(port, StorageCommand::Write, "bench", keyOf(i++), kValue));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StorageRead(benchmark::State& state) {
    const int32_t port = storageServer().server->port();
    // Filled through the store instance the server was given, outside the timed loop. The library
    // may call this function several times while it looks for an iteration count, and the filling
    // is then repeated.
    for (int k = 0; k < kKeyCount; ++k) {
        UwpStorage::instance().write("bench", keyOf(k), kValue);
    }
    int64_t i = 0;
    for (auto _ : state) {
        const StorageResponse reply = TcpTest::request(port, StorageCommand::Read, "bench", keyOf(i++));
        checkStatus(state, reply);
        if (reply.message.size() != kValueSize) {
            state.SkipWithError("short value");
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The store's own durable write of one value, with and without the flush of the group folder
// that makes the replacement itself survive a power cut: the cost of that flush.
template <bool kFolderFlush> void BM_StoreWrite(benchmark::State& state) {
    storageServer(); // the temporary root
    BasicStorage& store = UwpStorage::instance();
    // The setting belongs to the one store that the TCP server also uses. It is put back to true
    // after the loop, or later benchmarks would run without the flush.
    store.setFolderFlush(kFolderFlush);
    int64_t i = 0;
    for (auto _ : state) {
        store.write("bench-direct", keyOf(i++), kValue);
    }
    store.setFolderFlush(true);
    state.SetItemsProcessed(state.iterations());
}

// ---- redis-server, spoken to in RESP over the same socket layer ----

std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/local/bin:/usr/bin:/bin";
    paths += ":/usr/sbin:/sbin";
    std::size_t start = 0;
    while (start <= paths.size()) {
        const std::size_t end = std::min(paths.find(':', start), paths.size());
        const fs::path candidate = fs::path(paths.substr(start, end - start)) / name;
        if (!candidate.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

// Runs a private redis-server for the life of the object. On any failure the constructor returns
// with m_connection null, and that pointer alone tells the benchmarks whether the reference can be
// used.
class RedisServer {
public:
    RedisServer() {
        const std::string program = findProgram("redis-server");
        if (program.empty()) {
            return;
        }
        {
            // The inner block ends the probe's life before redis-server is started on the same
            // port.
            TcpListener probe(IPEndPoint(IPAddress::loopback(), 0)); // a free loopback port
            probe.start();
            m_port = probe.localEndpoint().port();
        }
        const std::string port = std::to_string(m_port);
        // Snapshots and the append-only file are both off, so this reference acknowledges writes
        // from memory, while the storage server writes to its store. Without daemonizing, the
        // spawned process stays the server and m_pid remains the one to stop.
        std::vector<std::string> arguments = {
            program, "--port",      port, "--bind",     "127.0.0.1", "--save",    "",         "--appendonly",
            "no",    "--daemonize", "no", "--loglevel", "warning",   "--logfile", "/dev/null"};
        std::vector<char*> argv;
        // argv points into the strings of arguments, so that vector must stay alive and unchanged
        // until the spawn; the list has to end with a null pointer.
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            // After a failed spawn the id is unspecified; zero makes the destructor leave it
            // alone.
            m_pid = 0;
            return;
        }
        // Ready once it accepts a connection; give up after five seconds.
        for (int attempt = 0; attempt < 100 && !m_connection; ++attempt) {
            auto client = std::make_unique<TcpClient>();
            if (client->connect("127.0.0.1", m_port, 1000)) {
                m_connection = std::move(client);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    ~RedisServer() {
        m_connection.reset();
        // The test matters because kill() with 0 would signal our whole process group. Waiting
        // afterwards reaps the child.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool available() const { return m_connection != nullptr; }
    int32_t port() const { return m_port; }
    // Call only when available() is true, since the pointer is dereferenced unchecked.
    Socket& connection() { return *m_connection->socket(); }

private:
    pid_t m_pid = 0;
    int32_t m_port = 0;
    std::unique_ptr<TcpClient> m_connection;
};

RedisServer& redisServer() {
    static RedisServer instance;
    return instance;
}

std::string bulk(const std::string& text) {
    return "$" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
}

// For "bench-5" the parts are "*3", "$3", "SET", "$7", "bench-5", "$1024" and the value, each
// followed by \r\n. The lengths count bytes.
std::string setCommand(const std::string& key) {
    return "*3\r\n" + bulk("SET") + bulk(key) + bulk(kValue);
}

std::string getCommand(const std::string& key) {
    return "*2\r\n" + bulk("GET") + bulk(key);
}

// The replies have known lengths ("+OK\r\n", or the 1 KiB value as a bulk string), so each is
// received whole and compared; no reply parser is needed.
const std::string kSetReply = "+OK\r\n";
// 1033 bytes: 7 for "$1024\r\n", 1024 for the value and 2 for the end. It is built from kValue, so
// it must stay below it in this file.
const std::string kGetReply = bulk(kValue);

// Waits for exactly as many bytes as expected. A missing key is answered with the 5 bytes
// "$-1\r\n", which cannot fill a GET reply, so keys must be set first. After a mismatch, unread
// bytes may remain on the connection, so callers stop using it in that run.
bool exchange(Socket& socket, const std::string& command, const std::string& expected) {
    std::string reply(expected.size(), '\0');
    return socket.send(command.data(), int64_t(command.size())) == 0 &&
           socket.receive(reply.data(), int64_t(reply.size())) == 0 && reply == expected;
}

// The connection is made inside the timed call, so its cost counts here as it does for the storage
// server.
bool exchangeOnNewConnection(int32_t port, const std::string& command, const std::string& expected) {
    TcpClient client;
    return client.connect("127.0.0.1", port, TcpTest::kConnectTimeoutMs) &&
           exchange(*client.socket(), command, expected);
}

// The flag chooses between the one kept connection and a new one per command. Without a server the
// run ends as an error, which keeps it out of the reporter's rates.
template <bool NewConnection> void BM_RedisSet(benchmark::State& state) {
    RedisServer& redis = redisServer();
    if (!redis.available()) {
        state.SkipWithError("redis-server not installed");
        return;
    }
    int64_t i = 0;
    for (auto _ : state) {
        const std::string command = setCommand(keyOf(i++));
        const bool ok = NewConnection ? exchangeOnNewConnection(redis.port(), command, kSetReply)
                                      : exchange(redis.connection(), command, kSetReply);
        if (!ok) {
            state.SkipWithError("SET failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

template <bool NewConnection> void BM_RedisGet(benchmark::State& state) {
    RedisServer& redis = redisServer();
    if (!redis.available()) {
        state.SkipWithError("redis-server not installed");
        return;
    }
    // Filled over the kept connection in both variants, so BM_RedisGet does not depend on
    // BM_RedisSet having run.
    for (int k = 0; k < kKeyCount; ++k) {
        if (!exchange(redis.connection(), setCommand(keyOf(k)), kSetReply)) {
            state.SkipWithError("SET failed");
            return;
        }
    }
    int64_t i = 0;
    for (auto _ : state) {
        const std::string command = getCommand(keyOf(i++));
        const bool ok = NewConnection ? exchangeOnNewConnection(redis.port(), command, kGetReply)
                                      : exchange(redis.connection(), command, kGetReply);
        if (!ok) {
            state.SkipWithError("GET failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Wall time is needed because the servers work outside the calling thread, whose CPU time would
// miss them. It also adds "/real_time" to the names, which main() must repeat exactly.
BENCHMARK(BM_StorageWrite)->UseRealTime();
BENCHMARK(BM_StorageRead)->UseRealTime();
BENCHMARK_TEMPLATE(BM_StoreWrite, false)->Name("BM_StoreWrite/withoutFolderFlush")->UseRealTime();
BENCHMARK_TEMPLATE(BM_StoreWrite, true)->Name("BM_StoreWrite/withFolderFlush")->UseRealTime();
BENCHMARK_TEMPLATE(BM_RedisSet, false)->Name("BM_RedisSet/persistent")->UseRealTime();
BENCHMARK_TEMPLATE(BM_RedisGet, false)->Name("BM_RedisGet/persistent")->UseRealTime();
BENCHMARK_TEMPLATE(BM_RedisSet, true)->Name("BM_RedisSet/connectionPerRequest")->UseRealTime();
BENCHMARK_TEMPLATE(BM_RedisGet, true)->Name("BM_RedisGet/connectionPerRequest")->UseRealTime();

// Keeps each benchmark's round trips per second for the ratio lines after the table.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            // Aggregates such as means and failed runs are left out. With repetitions each one
            // overwrites the rate before it, so the last one stays.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && rate != run.counters.end()) {
                rates[run.benchmark_name()] = rate->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> rates;
};

// Above 1 means the storage server is faster: 12000/s against 48000/s prints 0.250. A missing side
// or a zero reference rate prints "not measured" instead of dividing, with 0 for the storage
// server if it is the one missing.
void printRatio(const RateReporter& reporter, const char* what, const std::string& ours,
                const std::string& theirs) {
    const auto a = reporter.rates.find(ours);
    const auto b = reporter.rates.find(theirs);
    if (a == reporter.rates.end() || b == reporter.rates.end() || b->second <= 0) {
        std::printf("%-6s storage server %10.0f round trips/s; %s: not measured\n", what,
                    a == reporter.rates.end() ? 0.0 : a->second, theirs.c_str());
        return;
    }
    std::printf("%-6s storage server %10.0f round trips/s, %s %10.0f/s, ratio %.3f\n", what, a->second,
                theirs.c_str(), b->second, a->second / b->second);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has taken the library's own flags out of argv, so whatever is left is unknown and
    // ends the program before any run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // Each storage rate is set against both redis variants. The storage server takes a new
    // connection per request, so the later pair compares like with like in that respect.
    printRatio(reporter, "write", "BM_StorageWrite/real_time", "BM_RedisSet/persistent/real_time");
    printRatio(reporter, "read", "BM_StorageRead/real_time", "BM_RedisGet/persistent/real_time");
    printRatio(reporter, "write", "BM_StorageWrite/real_time", "BM_RedisSet/connectionPerRequest/real_time");
    printRatio(reporter, "read", "BM_StorageRead/real_time", "BM_RedisGet/connectionPerRequest/real_time");
    benchmark::Shutdown();
    return 0;
}
