// The TCP storage server on loopback against a store in a temporary folder: the command table,
// refused frames, time-outs and the server's lifecycle.

#include "tcp/TcpServer.h"
#include "store/UwpStorage.h"
#include "support/Eventually.h"
#include "support/HangGuard.h"
#include "support/TcpTestClient.h"
#include "support/TemporaryDataFolder.h"

#include <Log/Log.h>
#include <Network/NetworkException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Ondrix::Records;
using namespace Ondrix::Storage;
using namespace OndrixFramework::Network;
using Serialization::Bytes;
using TestSupport::eventually;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// A receive time-out as long as the hang guard: whatever must not wait for a silent peer would
// wait out all of it.
constexpr int32_t kPatientMs =
    static_cast<int32_t>(std::chrono::milliseconds(TestSupport::kHangGuard).count());

// The process-wide store, rooted in a fresh temporary folder for each test.
class TcpServerTest : public ::testing::Test {
protected:
    void TearDown() override { m_server.reset(); }

    TcpServerSettings settings(int32_t receiveTimeoutMs = TcpServerSettings::kDefaultReceiveTimeoutMs) {
        TcpServerSettings result;
        result.receiveTimeoutMs = receiveTimeoutMs;
        result.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log += line + "\n";
        };
        return result;
    }

    // A started server owned through the contract, as a host holds it.
    TcpServer& startServer(TcpServerSettings serverSettings) {
        auto* server = new TcpServer(UwpStorage::instance(), std::move(serverSettings));
        m_server = server->asInterface<ITcpServer>();
        server->start();
        return *server;
    }
    TcpServer& startServer() { return startServer(settings()); }

    void clearLog() {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_log.clear();
    }
    std::string log() {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return m_log;
    }

    TestSupport::TemporaryDataFolder m_data;
    const fs::path m_root = m_data.root();
    Ondrix::InterfaceContract::InterfacePtr<ITcpServer> m_server;
    std::mutex m_logMutex;
    std::string m_log;
};

Bytes frameWithLength(uint64_t length, const Bytes& body = {}) {
    const auto prefix = encodeFrameLength(length);
    Bytes frame(kFrameLengthSize + body.size());
    std::copy(prefix.begin(), prefix.end(), frame.begin());
    std::copy(body.begin(), body.end(), frame.begin() + kFrameLengthSize);
    return frame;
}

} // namespace

TEST_F(TcpServerTest, CommandTable) {
    const int32_t port = startServer().port();
    using C = StorageCommand;
    auto check = [&](C command, const std::string& group, const std::string& key, const std::string& data,
                     uint8_t status, const std::string& message) {
        const StorageResponse reply = TcpTest::request(port, command, group, key, data);
        EXPECT_EQ(reply.status, status) << int(command) << " " << key;
        EXPECT_EQ(reply.message, message) << int(command) << " " << key;
    };
    check(C::Write, "environment", "first", "value one", 1, "");
    check(C::Write, "environment", "second", "line\nfeed", 1, "");
    check(C::Read, "environment", "first", "", 1, "value one");
    check(C::Read, "environment", "second", "", 1, "line\nfeed");
    check(C::Next, "environment", "", "", 1, "first");
    check(C::Next, "environment", "first", "", 1, "second");
    check(C::Next, "environment", "second", "", 1, "");
    check(C::Next, "environment", "absent", "", 0, "Invalid key");
    check(C::Remove, "environment", "first", "", 1, "");
    check(C::Remove, "environment", "first", "", 1, ""); // removing a missing key succeeds
    check(C::Read, "environment", "first", "", 0,
          "Read file error: file " + UwpStorage::instance().filePath("environment", "first") +
              " is not exist");
    check(C::Exists, "untouched", "anything", "ignored", 1, "");
    EXPECT_FALSE(fs::exists(m_root / "untouched")); // exists touches no file
    check(static_cast<C>(9), "environment", "second", "", 0, "Unknown command");
    check(static_cast<C>(255), "", "", "", 0, "Unknown command");
    // The store's own refusals travel as failure texts.
    EXPECT_EQ(TcpTest::request(port, C::Read, "..", "passwd").status, 0);
    EXPECT_EQ(TcpTest::request(port, C::Write, "environment", "../escape", "x").status, 0);
    EXPECT_FALSE(fs::exists(m_root / "escape"));
}

TEST_F(TcpServerTest, ValueIsCutAtItsFirstZeroByte) {
    const int32_t port = startServer().port();
    const std::string value("ab\0cd", 5);
    ASSERT_EQ(TcpTest::request(port, StorageCommand::Write, "g", "k", value).status, 1);
    const StorageResponse reply = TcpTest::request(port, StorageCommand::Read, "g", "k");
    EXPECT_EQ(reply.status, 1);
    EXPECT_EQ(reply.message, "ab");
    EXPECT_EQ(UwpStorage::instance().read("g", "k"), value); // the store keeps it whole
}

TEST_F(TcpServerTest, RefusedFramesCloseWithoutReply) {
    const int32_t port = startServer().port();
    StorageRequest request;
    request.group = "g";
    request.key = "k";
    Bytes versionOne = request.serialize();
    versionOne[0] = 1;
    Bytes truncated = request.serialize();
    truncated.pop_back();

    struct Case {
        const char* name;
        Bytes frame;
        std::string logged;
    };
    const Case cases[] = {
        {"version 1", encodeFrame(versionOne), "Exception: need VersionConverter implementation\n"},
        {"short body", encodeFrame(truncated), "Exception: Malformed record\n"},
        {"zero length", frameWithLength(0), "Exception: Invalid request length 0 (limit 16777216)\n"},
        {"over the limit", frameWithLength(kMaxFrameBodyLength + 1),
         "Exception: Invalid request length 16777217 (limit 16777216)\n"},
        {"huge", frameWithLength(~0ull),
         "Exception: Invalid request length 18446744073709551615 (limit 16777216)\n"},
    };
    for (const Case& c : cases) {
        clearLog();
        EXPECT_FALSE(TcpTest::exchangeRaw(port, c.frame).has_value()) << c.name;
        // The server logs before it closes; the closed connection orders the two.
        EXPECT_EQ(log(), c.logged) << c.name;
    }
    EXPECT_EQ(TcpTest::request(port, StorageCommand::Exists, "", "").status, 1); // still serving
}

TEST_F(TcpServerTest, WithoutALogOfItsOwnTheServerWarnsThroughTheLibrariesSink) {
    std::mutex mutex;
    std::vector<std::string> lines;
    OndrixFramework::Log::setCallback(
        [&](OndrixFramework::Log::Level level, std::string_view name, std::string_view text) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(std::string(OndrixFramework::Log::levelName(level)) + "|" + std::string(name) +
                            "|" + std::string(text));
        });
    TcpServerSettings quiet = settings();
    quiet.log = nullptr;
    const int32_t port = startServer(std::move(quiet)).port();
    EXPECT_FALSE(TcpTest::exchangeRaw(port, frameWithLength(0)).has_value());
    OndrixFramework::Log::setCallback({});
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "warning|storage.tcp|Exception: Invalid request length 0 (limit 16777216)"});
}

TEST_F(TcpServerTest, StalledClientIsDroppedAfterTheTimeOut) {
    const int32_t port = startServer(settings(300)).port();
    auto stalled = TcpTest::connectTo(port);
    const Bytes half = {0x10, 0, 0, 0}; // half a length, then nothing
    TcpTest::sendAll(*stalled->socket(), half);

    const auto started = Clock::now();
    auto other = std::async(std::launch::async, [&] {
        return TcpTest::request(port, StorageCommand::Write, "g", "k", "v").status;
    });
    EXPECT_FALSE(TcpTest::receiveReply(*stalled->socket()).has_value());
    EXPECT_EQ(other.get(), 1); // served once the stalled one was dropped
    // Dropped by its time-out; beyond it, the hang guard alone.
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(300) + TestSupport::kHangGuard);
    EXPECT_EQ(log(), ""); // a receive failure is not logged

    // A complete length and half a body is dropped the same way.
    auto halfBody = TcpTest::connectTo(port);
    TcpTest::sendAll(*halfBody->socket(), frameWithLength(100, Bytes(50, 0)));
    EXPECT_FALSE(TcpTest::receiveReply(*halfBody->socket()).has_value());
    EXPECT_EQ(TcpTest::request(port, StorageCommand::Read, "g", "k").message, "v");
}

TEST_F(TcpServerTest, Lifecycle) {
    auto* server = new TcpServer(UwpStorage::instance(), settings(kPatientMs));
    m_server = server->asInterface<ITcpServer>();
    int32_t port = -1;
    ASSERT_EQ(m_server->getPort(&port), 0);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(m_server->stop(), 0); // stopping a stopped server does nothing

    ASSERT_EQ(m_server->start(), 0);
    ASSERT_EQ(m_server->getPort(&port), 0);
    EXPECT_NE(port, 0);
    EXPECT_EQ(m_server->start(), 0);
    int32_t again = -1;
    m_server->getPort(&again);
    EXPECT_EQ(again, port);
    EXPECT_EQ(TcpTest::request(port, StorageCommand::Exists, "", "").status, 1);

    const auto stopping = Clock::now();
    EXPECT_EQ(m_server->stop(), 0);
    EXPECT_LT(Clock::now() - stopping, std::chrono::milliseconds(kPatientMs)) << "the stop waited for a peer";
    EXPECT_FALSE(server->isRunning());
    m_server->getPort(&again);
    EXPECT_EQ(again, port); // the last successful start's port
    TcpClient refused;
    EXPECT_FALSE(refused.connect("127.0.0.1", port, TcpTest::kConnectTimeoutMs));

    ASSERT_EQ(m_server->start(), 0); // restart on a fresh socket
    int32_t restarted = 0;
    m_server->getPort(&restarted);
    EXPECT_NE(restarted, 0);
    EXPECT_EQ(TcpTest::request(restarted, StorageCommand::Exists, "", "").status, 1);
    EXPECT_EQ(log(), ""); // stopping is not a failure
}

TEST_F(TcpServerTest, RepeatedStartStopNeverHangs) {
    auto* server = new TcpServer(UwpStorage::instance(), settings());
    m_server = server->asInterface<ITcpServer>();
    for (int i = 0; i < 50; ++i) {
        auto done = std::async(std::launch::async, [&] {
            server->start();
            server->stop();
        });
        ASSERT_EQ(done.wait_for(TestSupport::kHangGuard), std::future_status::ready) << i;
    }
}

TEST_F(TcpServerTest, StopDoesNotWaitForAStalledClient) {
    TcpServer& server = startServer(settings(kPatientMs));
    auto stalled = TcpTest::connectTo(server.port());
    TcpTest::sendAll(*stalled->socket(), Bytes{1, 2});
    ASSERT_TRUE(eventually([&] { return server.acceptedConnections() == 1; })) << "the server holds the peer";
    const auto stopping = Clock::now();
    server.stop();
    EXPECT_LT(Clock::now() - stopping, std::chrono::milliseconds(kPatientMs))
        << "the stop waited for the peer";
    EXPECT_FALSE(TcpTest::receiveReply(*stalled->socket()).has_value());
}

TEST_F(TcpServerTest, FailedStartLeavesTheServerStopped) {
    TcpListener busy(IPEndPoint(IPAddress::loopback(), 0));
    busy.start();
    TcpServerSettings onBusyPort = settings();
    onBusyPort.endpoint = busy.localEndpoint();
    auto* server = new TcpServer(UwpStorage::instance(), onBusyPort);
    m_server = server->asInterface<ITcpServer>();

    EXPECT_NE(m_server->start(), 0);
    EXPECT_EQ(Ondrix::InterfaceContract::lastErrorMessage(), "Failed to bind socket");
    EXPECT_FALSE(server->isRunning());
    int32_t port = -1;
    m_server->getPort(&port);
    EXPECT_EQ(port, 0);

    busy.stop();
    ASSERT_EQ(m_server->start(), 0); // the next start really listens
    EXPECT_TRUE(server->isRunning());
    EXPECT_EQ(TcpTest::request(server->port(), StorageCommand::Exists, "", "").status, 1);
}

TEST_F(TcpServerTest, ListensOnLoopbackUnlessASettingSaysOtherwise) {
    ::unsetenv(kTcpAddressVariable);
    EXPECT_EQ(TcpServerSettings::fromEnvironment().endpoint.address(), IPAddress::loopback());
    TcpServer& server = startServer(TcpServerSettings::fromEnvironment());
    EXPECT_EQ(server.localEndpoint().address(), IPAddress::loopback());
    EXPECT_NE(server.localEndpoint().port(), 0);

    ::setenv(kTcpAddressVariable, "0.0.0.0", 1);
    EXPECT_EQ(TcpServerSettings::fromEnvironment().endpoint.address(), IPAddress::any());
    ::setenv(kTcpAddressVariable, "localhost", 1);
    try {
        TcpServerSettings::fromEnvironment();
        ADD_FAILURE() << "an unusable address was accepted";
    } catch (const NetworkException& error) {
        EXPECT_STREQ(error.what(), "Invalid address in ONDRIX_STORAGE_TCP_ADDRESS: localhost");
    }
    ::unsetenv(kTcpAddressVariable);
}

TEST_F(TcpServerTest, ValueAboveTheFrameLimitIsRefusedWithAText) {
    const int32_t port = startServer().port();
    // The store holds larger values than a frame can carry; the reader learns why it gets none.
    UwpStorage::instance().write("big", "value", std::string(kMaxFrameBodyLength, 'x'));
    const StorageResponse reply = TcpTest::request(port, StorageCommand::Read, "big", "value");
    EXPECT_EQ(reply.status, StorageResponse::kFailure);
    EXPECT_EQ(reply.message, "Value too large for the TCP protocol");
}

// An accept that keeps failing (here: the listening socket was shut down under the running server,
// as if the system had broken it) is retried after a pause, not in a loop that floods the log,
// and stop still ends the server at once.
TEST_F(TcpServerTest, FailingAcceptIsRetriedCalmly) {
    TcpServer& server = startServer();
    int listening = -1;
    for (int fd = 0; fd < 1024 && listening < 0; ++fd) {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        int accepts = 0;
        socklen_t flagSize = sizeof accepts;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == server.port() &&
            ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepts, &flagSize) == 0 && accepts == 1)
            listening = fd;
    }
    ASSERT_GE(listening, 0);
    ASSERT_EQ(::shutdown(listening, SHUT_RDWR), 0);

    auto failures = [this] {
        const std::string logged = log();
        std::size_t count = 0;
        for (std::size_t at = logged.find("Exception: "); at != std::string::npos;
             at = logged.find("Exception: ", at + 1))
            ++count;
        return count;
    };
    ASSERT_TRUE(eventually([&] { return failures() > 0; }));
    // Not a wait for a state: the accepts go on failing over this span, and the count below
    // measures how often they are retried within it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_GE(failures(), 1u);
    EXPECT_LE(failures(), 20u); // a pause between attempts, not thousands of them

    // Its pauses are short and no peer is in service: nothing here has a time-out to beat, and
    // the bound is the hang guard alone.
    const auto stopping = Clock::now();
    server.stop();
    EXPECT_LT(Clock::now() - stopping, TestSupport::kHangGuard);
}

// One deadline for the whole request, from its first byte, and one for the whole reply, from
// its first: a peer that keeps its connection alive a little at a time is cut when the deadline
// passes, and a client that came meanwhile is answered soon after.
TEST_F(TcpServerTest, TricklingAndSlowReadingPeersAreCutAtTheDeadline) {
    constexpr int32_t kDeadlineMs = 1000;
    TcpServerSettings serverSettings = settings(kDeadlineMs);
    serverSettings.sendTimeoutMs = kDeadlineMs;
    const int32_t port = startServer(serverSettings).port();
    // More than the socket buffers of both ends hold, so the reply cannot all be sent at once.
    const std::string big(15u * 1024u * 1024u, 'b');
    UwpStorage::instance().write("g", "big", big);

    // Each peer runs until the server cuts it (or it gives up, long after the deadline) and
    // says how many reply bytes it got; `started` tells the test that the server is busy with it.
    struct Peer {
        const char* what;
        std::function<std::size_t(Socket&, std::atomic<bool>& started)> run;
    };
    const Peer peers[] = {
        {"a request sent a byte at a time",
         [](Socket& socket, std::atomic<bool>& started) -> std::size_t {
             StorageRequest request;
             request.command = static_cast<uint8_t>(StorageCommand::Exists);
             request.group = "g";
             request.key = std::string(45, 'k');
             const Bytes frame = encodeFrame(request.serialize());
             for (uint8_t byte : frame) {
                 if (socket.send(&byte, 1) != 0)
                     break;
                 started = true;
                 std::this_thread::sleep_for(std::chrono::milliseconds(250));
             }
             const auto reply = TcpTest::receiveReply(socket);
             return reply ? reply->size() : 0;
         }},
        {"a reply read a kilobyte at a time",
         [](Socket& socket, std::atomic<bool>& started) -> std::size_t {
             StorageRequest request;
             request.command = static_cast<uint8_t>(StorageCommand::Read);
             request.group = "g";
             request.key = "big";
             TcpTest::sendAll(socket, encodeFrame(request.serialize()));
             std::size_t received = 0;
             const auto giveUp = Clock::now() + std::chrono::seconds(15);
             char buffer[1024];
             while (Clock::now() < giveUp) {
                 int64_t got = 0;
                 if (socket.receiveSome(buffer, sizeof buffer, &got) != 0 || got == 0)
                     break;
                 received += static_cast<std::size_t>(got);
                 started = true;
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
             }
             return received;
         }},
    };
    for (const Peer& peer : peers) {
        SCOPED_TRACE(peer.what);
        auto client = TcpTest::connectTo(port);
        client->socket()->setOption(SocketOptionLevel::Socket, SocketOptionName::ReceiveBuffer, 4096);
        std::atomic<bool> started{false};
        auto slow = std::async(std::launch::async, [&] { return peer.run(*client->socket(), started); });
        ASSERT_TRUE(eventually([&] { return started.load(); }));

        const auto asked = Clock::now();
        EXPECT_EQ(TcpTest::request(port, StorageCommand::Exists, "g", "k").status, StorageResponse::kSuccess);
        // Without the deadline either peer would hold the server for many seconds more.
        EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(kDeadlineMs) + std::chrono::seconds(4));
        EXPECT_LT(slow.get(), big.size() + kFrameLengthSize); // cut before its whole reply
    }
}

// Connections are served side by side: a peer that connects and sends nothing holds only its
// own worker, not the clients that come after it.
TEST_F(TcpServerTest, ASilentConnectionHoldsNobodyElse) {
    const int32_t port = startServer(settings(kPatientMs)).port();
    auto silent = TcpTest::connectTo(port);
    const auto asked = Clock::now();
    std::vector<std::future<uint8_t>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::async(std::launch::async, [port, i] {
            return TcpTest::request(port, StorageCommand::Write, "g", "k" + std::to_string(i), "v").status;
        }));
    }
    for (auto& client : clients)
        EXPECT_EQ(client.get(), StorageResponse::kSuccess);
    // One at a time, they would all wait out the silent peer's receive time-out.
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(kPatientMs));
}

// Pages of this process in memory, in bytes.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Peers that send a header announcing the largest body and nothing after it hold no worker and
// pin no body: with as many of them as there are workers, a client is still answered at once,
// and the process has not grown by their announced bodies.
TEST_F(TcpServerTest, HeadersAloneHoldNoWorkerAndPinNoMemory) {
    constexpr int kPeers = 8;
    TcpServerSettings serverSettings = settings(kPatientMs);
    serverSettings.maxConcurrentConnections = kPeers;
    const int32_t port = startServer(serverSettings).port();
    ASSERT_EQ(TcpTest::request(port, StorageCommand::Exists, "g", "k").status, StorageResponse::kSuccess);
    const std::size_t residentBefore = residentBytes();

    std::vector<std::unique_ptr<TcpClient>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(TcpTest::connectTo(port));
        TcpTest::sendAll(*peers.back()->socket(), frameWithLength(kMaxFrameBodyLength));
    }
    const auto asked = Clock::now();
    EXPECT_EQ(TcpTest::request(port, StorageCommand::Write, "g", "k", "v").status, StorageResponse::kSuccess);
    // With a worker each, the client would wait out their whole receive time-out.
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(kPatientMs));
    // Their announced bodies together would be 128 MiB.
    EXPECT_LT(residentBytes() - std::min(residentBytes(), residentBefore), kPeers * kMaxFrameBodyLength / 4);
}

// The bodies of requests in flight hold no more memory together than the bound, beyond a first
// step each: a request that would go past it is refused (its connection closed, the refusal
// logged), while small requests are still served, and the memory comes back as peers go.
TEST_F(TcpServerTest, RequestsInFlightStayWithinTheMemoryBound) {
    constexpr std::size_t kBound = 4u * 1024u * 1024u;
    TcpServerSettings serverSettings = settings(kPatientMs);
    serverSettings.maxRequestMemory = kBound;
    TcpServer& server = startServer(serverSettings);
    const int32_t port = server.port();
    const auto waitForMemory = [&](std::size_t expected) {
        eventually([&] { return server.requestMemory() == expected; });
        return server.requestMemory();
    };
    // Announces the largest body and sends 3 MiB of it; a refused peer's send may fail.
    const Bytes frame = frameWithLength(kMaxFrameBodyLength, Bytes(3u * 1024u * 1024u, 'p'));
    const auto sendPart = [&](TcpClient& peer) { peer.socket()->send(frame.data(), int64_t(frame.size())); };

    // The body grows by doubling from its first step: 3 MiB taken in hold 4 MiB, all of the bound
    // but the first step.
    auto held = TcpTest::connectTo(port);
    sendPart(*held);
    EXPECT_EQ(waitForMemory(kBound - kFrameBodyFirstStep), kBound - kFrameBodyFirstStep);

    auto refused = TcpTest::connectTo(port);
    sendPart(*refused);
    EXPECT_FALSE(TcpTest::receiveReply(*refused->socket()).has_value());
    EXPECT_NE(log().find("Exception: Request of 16777216 bytes refused: the requests in flight hold their "
                         "memory bound of 4194304 bytes\n"),
              std::string::npos)
        << log();
    EXPECT_EQ(waitForMemory(kBound - kFrameBodyFirstStep), kBound - kFrameBodyFirstStep);
    EXPECT_EQ(TcpTest::request(port, StorageCommand::Write, "g", "small", "v").status,
              StorageResponse::kSuccess);

    // Once the held peer goes, a large value fits again.
    held.reset();
    EXPECT_EQ(waitForMemory(0), 0u);
    const std::string large(3u * 1024u * 1024u, 'l');
    EXPECT_EQ(TcpTest::request(port, StorageCommand::Write, "g", "large", large).status,
              StorageResponse::kSuccess);
    EXPECT_EQ(TcpTest::request(port, StorageCommand::Read, "g", "large").message, large);
    EXPECT_EQ(waitForMemory(0), 0u);
}

// At the bound on connections taken in, new ones wait in the listener's queue until a place
// comes free (here: the silent peers reach their deadline), and stop still ends the server.
TEST_F(TcpServerTest, AtTheBoundOnArrivingConnectionsNewOnesWait) {
    constexpr int32_t kDeadlineMs = 500;
    TcpServerSettings serverSettings = settings(kDeadlineMs);
    serverSettings.maxArrivingConnections = 2;
    TcpServer& server = startServer(serverSettings);
    auto first = TcpTest::connectTo(server.port());
    auto second = TcpTest::connectTo(server.port());
    // Both taken in: a third connection is not, until one of them goes.
    const auto asked = Clock::now();
    EXPECT_EQ(TcpTest::request(server.port(), StorageCommand::Exists, "g", "k").status,
              StorageResponse::kSuccess);
    EXPECT_GE(Clock::now() - asked, std::chrono::milliseconds(kDeadlineMs / 2));

    auto third = TcpTest::connectTo(server.port());
    auto fourth = TcpTest::connectTo(server.port());
    auto queued = TcpTest::connectTo(server.port());
    server.stop();
    for (auto* client : {third.get(), fourth.get(), queued.get()})
        EXPECT_FALSE(TcpTest::receiveReply(*client->socket()).has_value());
}

// Stop closes every connection in service and every one still waiting for a worker.
TEST_F(TcpServerTest, StopUnderFullLoadReturnsPromptly) {
    TcpServerSettings serverSettings = settings(kPatientMs);
    serverSettings.maxConcurrentConnections = 4;
    TcpServer& server = startServer(serverSettings);
    std::vector<std::unique_ptr<TcpClient>> silent;
    for (int i = 0; i < 12; ++i)
        silent.push_back(TcpTest::connectTo(server.port()));
    ASSERT_TRUE(eventually([&] { return server.acceptedConnections() == silent.size(); }))
        << "the server holds every peer";
    const auto stopping = Clock::now();
    server.stop();
    EXPECT_LT(Clock::now() - stopping, std::chrono::milliseconds(kPatientMs))
        << "the stop waited for the peers";
    for (auto& client : silent)
        EXPECT_FALSE(TcpTest::receiveReply(*client->socket()).has_value());
}
