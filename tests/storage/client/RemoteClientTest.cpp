// The remote storage client against the real OndrixStorage TCP server on loopback (loaded as a
// host loads it), against no server, and against peers that answer wrongly.
#include "ClientTestSupport.h"
#include "client/Library.h"
#include "client/RemoteStorageClient.h"
#include "support/TemporaryDataFolder.h"

#include <Network/TcpListener.h>
#include <Ondrix/Storage/ILibrary.h>
#include <Ondrix/StorageClient/ILibrary.h>

#include <arpa/inet.h>
#include <chrono>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Ondrix;
using ClientTest::Caller;
using ClientTest::failureOf;
using ClientTest::inLayout;
using InterfaceContract::InterfacePtr;
using InterfaceContract::toArrayIn;
using StorageClient::IStorage;
using Clock = std::chrono::steady_clock;

namespace {

// Failures to connect and failures to get a reply carry this one function name, whichever of write
// or next ran into them; a failure that the server reports carries the name of the called method
// instead.
constexpr const char* kSendMessage = "Ondrix::StorageClient::RemoteStorageClient::sendMessage";

// A client made through the library root, as a host makes it.
Caller remoteStorage(const std::string& host, int32_t port) {
    // Only the storage leaves this function: the library's interface is let go on return, so the
    // storage has to work without its caller holding the library.
    auto* library = new StorageClient::Library();
    auto root = library->asInterface<StorageClient::ILibrary>();
    Caller caller;
    InterfaceContract::checkResult(root,
                                   root->createRemoteStorage(toArrayIn(host), port, caller.storage.put()));
    return caller;
}

// A loopback port that nothing listens on (the system gave it out and it was closed again).
int32_t unusedPort() {
    const int handle = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so sin_port stays 0 and bind lets the system pick a free port. The socket
    // never listens, so a later connect to that port is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ::close(handle);
    // getsockname gives the port in network byte order. Port 8080 (0x1f90), for example, would
    // read as 36895 (0x901f) on a little-endian machine without ntohs.
    return ntohs(address.sin_port);
}

// The TCP server of the real OndrixStorage library, over a temporary root.
class RemoteStorageClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("ONDRIX_STORAGE_TCP_ADDRESS");
        // The address variable is cleared before the library is loaded and the server started, so
        // that a setting in the tester's environment cannot bear on the run. RTLD_LOCAL keeps the
        // library's symbols out of the global scope, hence the dlsym on this handle.
        void* module = ::dlopen(ONDRIX_STORAGE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << ::dlerror();
        using Entry = int32_t (*)(InterfaceContract::IInterface*, InterfaceContract::IInterface**);
        auto entry = reinterpret_cast<Entry>(::dlsym(module, "getLibraryInterface"));
        ASSERT_NE(entry, nullptr);
        InterfacePtr<InterfaceContract::IInterface> root;
        ASSERT_EQ(entry(nullptr, root.put()), 0);
        auto library = root.queryInterface<Storage::ILibrary>();
        ASSERT_TRUE(library);
        ASSERT_EQ(library->getTcpServer(server.put()), 0);
        ASSERT_EQ(server->start(), 0);
        // The port is asked for only after start; the tests pass it on to their clients.
        ASSERT_EQ(server->getPort(&port), 0);
        ASSERT_NE(port, 0);
    }
    void TearDown() override {
        // TearDown runs even when an ASSERT ended SetUp early, and then there may be no server
        // yet.
        if (server)
            server->stop();
    }

    // Declared before the server so that it is made before SetUp starts the server and destroyed
    // after the server pointer is released.
    TestSupport::TemporaryDataFolder root;
    InterfacePtr<Storage::ITcpServer> server;
    int32_t port = 0;
};

} // namespace

TEST_F(RemoteStorageClientTest, WritesReadsIteratesAndRemovesThroughTheServer) {
    const Caller storage = remoteStorage("127.0.0.1", port);
    EXPECT_TRUE(storage.exists());
    EXPECT_EQ(storage.next("placement", ""), ""); // an empty group

    // Written out of order, so that the walk below shows the keys sorted and not in order of
    // writing.
    storage.write("placement", "b", "second");
    storage.write("placement", "a", "first");
    // The length 12 is 5 + 1 + 6 characters; without it the string would already end at the zero
    // byte here and the cut would go untested.
    storage.write("placement", "c", std::string("third\0hidden", 12));
    EXPECT_EQ(storage.read("placement", "a"), "first");
    EXPECT_EQ(storage.read("placement", "c"), "third"); // values end at their first zero byte

    std::vector<std::string> keys;
    // The empty key both starts the walk and ends it: "" gives "a", then "b", then "c", and next
    // after "c" gives "" again. A key that is itself empty could therefore not be listed.
    for (std::string key = storage.next("placement", ""); !key.empty(); key = storage.next("placement", key))
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));

    storage.remove("placement", "b");
    // The position is the key passed in, not a cursor kept by the client, so after "b" is removed
    // the key following "a" is "c".
    EXPECT_EQ(storage.next("placement", "a"), "c");
}

TEST_F(RemoteStorageClientTest, ServerFailuresArriveInTheLayout) {
    const Caller storage = remoteStorage("127.0.0.1", port);
    const std::string missing = failureOf([&] { storage.read("placement", "missing"); });
    // The text names a path below the server's own root, so it must have come from the server,
    // while the function name in front of it is that of the client method called.
    EXPECT_TRUE(inLayout(missing, "Ondrix::StorageClient::RemoteStorageClient::read",
                         "Read file error: file " + root.root() + "/placement/missing is not exist"))
        << missing;
    EXPECT_TRUE(inLayout(failureOf([&] { storage.write("placement", "../escape", "x"); }),
                         "Ondrix::StorageClient::RemoteStorageClient::write", "Invalid key name"));
    EXPECT_TRUE(inLayout(failureOf([&] { storage.remove("placement", ".."); }),
                         "Ondrix::StorageClient::RemoteStorageClient::remove", "Invalid key name"));
}

TEST(RemoteStorageClientNoServerTest, WriteFailsWithinTheConnectTimeOutAndReadGivesEmpty) {
    // Making the client succeeds with no server there; the connection is first tried by a call.
    const Caller storage = remoteStorage("127.0.0.1", unusedPort());
    const auto started = Clock::now();
    const std::string failure = failureOf([&] { storage.write("environment", "key", "value"); });
    EXPECT_TRUE(inLayout(failure, kSendMessage, "Failed to connect to tcp server"));
    // read and exists turn a failed connection into "" and false, where write and next report it.
    // A caller of read thus cannot tell an unreachable server from an empty value.
    EXPECT_EQ(storage.read("environment", "key"), "");
    EXPECT_FALSE(storage.exists());
    EXPECT_TRUE(inLayout(failureOf([&] { storage.next("environment", ""); }), kSendMessage,
                         "Failed to connect to tcp server"));
    // A refused connection fails at once: four calls that each waited out the connect time-out
    // would take all of this.
    EXPECT_LT(Clock::now() - started,
              4 * std::chrono::milliseconds(StorageClient::RemoteStorageClient::kConnectTimeoutMs));
}

TEST(RemoteStorageClientNoServerTest, HostNamesAreNotResolved) {
    const Caller storage = remoteStorage("localhost", unusedPort());
    // The whole text is compared: this failure comes without the function name that inLayout looks
    // for in the others. read and exists swallow it just as they do a refused connection.
    EXPECT_EQ(failureOf([&] { storage.write("environment", "key", "value"); }),
              "hostname is invalid or requires DNS lookup, which is not supported yet");
    EXPECT_EQ(storage.read("environment", "key"), "");
    EXPECT_FALSE(storage.exists());
}

// Peers that accept a request and then answer wrongly: every case is "Failed to get response".
TEST(RemoteStorageClientPeerTest, BadRepliesFailWithoutHanging) {
    struct Case {
        const char* name;
        std::vector<uint8_t> reply;
    };
    // A reply is a length of eight bytes, lowest byte first, and then the body. The second case
    // stops after three of the eight, and the last announces six body bytes but sends two, so the
    // client must notice the close instead of taking what it has.
    const std::vector<Case> cases = {
        {"closes without a reply", {}},
        {"half a length", {0x05, 0x00, 0x00}},
        {"length zero", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"length above the limit", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"body shorter than its length", {0x06, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01}},
    };
    for (const Case& peerCase : cases) {
        SCOPED_TRACE(peerCase.name);
        OndrixFramework::Network::TcpListener listener(
            OndrixFramework::Network::IPEndPoint(OndrixFramework::Network::IPAddress::loopback(), 0));
        // Started before the peer thread and the client exist, so that a connection made before
        // accept is reached waits in the queue. Port 0 asks for a free port, which is known only
        // after this call.
        listener.start();
        const int32_t peerPort = listener.localEndpoint().port();
        std::thread peer([&] {
            auto connection = listener.accept();
            connection->setBlocking(true); // accepted sockets start non-blocking
            // Bounds the wait for a client that connects but sends nothing, which would otherwise
            // hold up the join below.
            connection->setReceiveTimeout(5000);
            uint8_t length[8];
            if (connection->receive(length, sizeof length) == 0) {
                // Only the lowest length byte is used, which is enough for this short request; a
                // length of 300 (0x012c) would be taken as 44. The request is read before
                // answering because closing a socket with unread input can reset the connection
                // and lose the reply.
                std::vector<uint8_t> body(length[0]);
                connection->receive(body.data(), static_cast<int64_t>(body.size()));
            }
            if (!peerCase.reply.empty())
                connection->send(peerCase.reply.data(), static_cast<int64_t>(peerCase.reply.size()));
            connection->close();
        });
        StorageClient::RemoteStorageClient client("127.0.0.1", peerPort);
        EXPECT_TRUE(inLayout(failureOf([&] { client.write("environment", "key", "value"); }), kSendMessage,
                             "Failed to get response"));
        // The thread uses the listener and the case by reference, so it must end before the
        // listener stops and both go out of scope.
        peer.join();
        listener.stop();
    }
}
