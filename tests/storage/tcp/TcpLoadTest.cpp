// The TCP storage server under load on loopback: many clients at once, every value intact.

#include "store/UwpStorage.h"
#include "support/TcpTestClient.h"
#include "support/TemporaryDataFolder.h"
#include "tcp/TcpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Ondrix::Storage;
namespace fs = std::filesystem;

TEST(TcpLoadTest, ConcurrentClientsReadBackTheirOwnValues) {
    constexpr int kThreads = 8;
    constexpr int kRoundTrips = 1000;
    // The store syncs every write; memory-backed files keep this about the server, not the disk.
    TestSupport::TemporaryDataFolder data(TestSupport::TemporaryDataFolder::memoryBackedParent());

    TcpServerSettings settings;
    // Atomic because the server may log from its own threads while the clients run.
    std::atomic<int> logged{0};
    settings.log = [&](const std::string&) { ++logged; };
    // `owner` holds the server through the contract; the raw pointer is only for calls and is good
    // until `owner` is reset.
    auto* server = new TcpServer(UwpStorage::instance(), settings);
    auto owner = server->asInterface<ITcpServer>();
    server->start();
    const int32_t port = server->port();

    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t) {
        clients.emplace_back([&, t] {
            // The failure count is shared, so ten failures in all end every client's loop, and a
            // broken server does not yield thousands of reports.
            for (int i = 0; i < kRoundTrips && failures < 10; ++i) {
                const std::string key = "key-" + std::to_string(t) + "-" + std::to_string(i);
                // Distinct, non-trivial content: the key's own text repeated, so mix-ups show.
                std::string value;
                // For "key-3-42" each round adds 9 characters, so 34 rounds give 306, the first
                // length that reaches 300.
                while (value.size() < 300) {
                    value += key + ":";
                }
                // An exception that left the thread's function would terminate the whole test
                // program, so it is counted as a failure here.
                try {
                    const StorageResponse written =
                        TcpTest::request(port, StorageCommand::Write, "load", key, value);
                    const StorageResponse read = TcpTest::request(port, StorageCommand::Read, "load", key);
                    if (written.status != 1 || read.status != 1 || read.message != value) {
                        ++failures;
                        ADD_FAILURE()
                            << key << ": " << written.message << " / " << read.message.substr(0, 80);
                    }
                } catch (const std::exception& error) {
                    ++failures;
                    ADD_FAILURE() << key << ": " << error.what();
                }
            }
        });
    }
    // The clients use the locals by reference and need a running server, so they are joined before
    // the stop and before the counts are judged.
    for (std::thread& client : clients) {
        client.join();
    }
    server->stop();
    EXPECT_EQ(failures.load(), 0);
    // Checked after the stop, so a line logged while stopping counts as well.
    EXPECT_EQ(logged.load(), 0);
    std::size_t files = 0;
    // Every key is distinct and gets one file: 8 threads times 1000 keys make 8000. Fewer would
    // mean lost values, more would mean files left behind by the writes.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(data.root() + "/load")) {
        ++files;
    }
    EXPECT_EQ(files, std::size_t(kThreads * kRoundTrips));
    owner.reset();
}
