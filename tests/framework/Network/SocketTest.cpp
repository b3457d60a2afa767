// The socket framework on loopback: connect, accept, transfers, time-outs, errors and texts.

#include <Network/NetworkException.h>
#include <Network/Socket.h>
#include <Network/SocketError.h>
#include <Network/SocketOption.h>
#include <Network/TcpClient.h>
#include <Network/TcpListener.h>

#include "support/HangGuard.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <numeric>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace OndrixFramework::Network;
using Clock = std::chrono::steady_clock;
using TestSupport::thrownText;

namespace {

// A loopback connection comes at once; the time-out is the hang guard.
constexpr int32_t connectTimeoutMs =
    static_cast<int32_t>(std::chrono::milliseconds(TestSupport::kHangGuard).count());

// Port 0 lets the system choose a free port, so tests running side by side do not collide. The
// real port is known only once the listener has started.
IPEndPoint loopbackAnyPort() {
    return IPEndPoint(IPAddress::loopback(), 0);
}

// A listening loopback listener, a client connected to it and the accepted socket.
struct ConnectedPair {
    TcpListener listener{loopbackAnyPort()};
    TcpClient client;
    std::unique_ptr<Socket> accepted;

    // A started listener queues connections by itself, so the connect completes before accept is
    // called and one thread can play both sides.
    ConnectedPair() {
        listener.start();
        EXPECT_TRUE(client.connect("127.0.0.1", listener.localEndpoint().port(), connectTimeoutMs));
        accepted = listener.accept();
        // Set explicitly, because the tests expect a receive on this socket to wait for its data.
        EXPECT_TRUE(accepted->setBlocking(true));
    }
};

// A port on which nothing listens any more.
int32_t closedPort() {
    TcpListener listener(loopbackAnyPort());
    listener.start();
    // Has to be read before the stop, after which the listener reports the requested port 0 again.
    const int32_t port = listener.localEndpoint().port();
    listener.stop();
    return port;
}

// Whether the thread is blocked in accept: the kernel tells which system call a task waits in
// ("running" when it is in none).
bool blockedInAccept(pid_t thread) {
    // The first field of this file is the number of the system call. For a running thread it is a
    // word instead, so reading a number fails and the answer is false, as it is when the file
    // cannot be opened.
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return (file >> number) && number == SYS_accept4;
}

} // namespace

TEST(SocketAddressTest, AddressBytesMustBeFour) {
    // The lengths cover nothing at all, one byte either side of four, and the 16 bytes of an IPv6
    // address.
    for (std::size_t length : {0u, 3u, 5u, 16u}) {
        std::vector<uint8_t> bytes(length, 1);
        EXPECT_EQ(thrownText([&] { IPAddress address(bytes); }), "Invalid IP address") << length;
    }
    const IPAddress address(std::vector<uint8_t>{127, 0, 0, 1});
    EXPECT_EQ(address, IPAddress::loopback());
    EXPECT_EQ(address.toString(), "127.0.0.1");
    EXPECT_EQ(IPAddress().family(), IPAddress::kInterNetwork);
    EXPECT_EQ(IPAddress().ipv4Address(), 0u);
}

TEST(SocketAddressTest, EndpointConversionsCheckFamilyAndSize) {
    // Leaves addressFamily() as the base class has it, so the call below reaches the version that
    // only throws.
    struct BareEndPoint : EndPoint {
        SocketAddress toSocketAddress() const override { return {}; }
    };
    EXPECT_EQ(thrownText([] { BareEndPoint().addressFamily(); }), "Method must be overridden");

    const IPEndPoint endpoint(IPAddress(std::vector<uint8_t>{10, 1, 2, 3}), 4242);
    SocketAddress address = endpoint.toSocketAddress();
    EXPECT_EQ(address.length, 16u);
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(&address.storage);
    EXPECT_EQ(ipv4->sin_family, AF_INET);
    // The port is stored in network byte order, so it has to be converted before the comparison.
    EXPECT_EQ(ntohs(ipv4->sin_port), 4242);
    const IPEndPoint back = endpoint.create(address);
    EXPECT_EQ(back.address(), endpoint.address());
    EXPECT_EQ(back.port(), 4242);

    SocketAddress shortAddress = address;
    // The family takes 2 bytes, the port 2 and the address 4, so a length of 7 would cut off the
    // last byte of the address.
    shortAddress.length = 7;
    EXPECT_EQ(thrownText([&] { endpoint.create(shortAddress); }), "Invalid socket address size");
    shortAddress.length = 8; // family, port and address: enough
    EXPECT_EQ(endpoint.create(shortAddress).port(), 4242);

    SocketAddress otherFamily = address;
    // The length is still the valid 16 here, which leaves the family as the only reason to refuse.
    otherFamily.storage.ss_family = AF_INET6;
    EXPECT_EQ(thrownText([&] { endpoint.create(otherFamily); }), "Invalid address family");

    // One above the highest port. Cut down to 16 bits it would become 0 and pass as a request for
    // any free port, so it must be refused before that.
    EXPECT_EQ(thrownText([] { IPEndPoint(IPAddress(), 65536); }), "Invalid port");
}

TEST(SocketOptionTest, NamesMapToLinuxValues) {
    // inverted marks an option whose value is the opposite of the native one: exclusive use of an
    // address means SO_REUSEADDR switched off.
    struct Case {
        SocketOptionLevel level;
        SocketOptionName name;
        int nativeLevel;
        int nativeName;
        bool inverted;
    };
    const Case cases[] = {
        {SocketOptionLevel::IP, SocketOptionName::MulticastLoopback, IPPROTO_IP, IP_MULTICAST_LOOP, false},
        {SocketOptionLevel::Tcp, SocketOptionName::NoDelay, IPPROTO_TCP, TCP_NODELAY, false},
        {SocketOptionLevel::Socket, SocketOptionName::Debug, SOL_SOCKET, SO_DEBUG, false},
        {SocketOptionLevel::Socket, SocketOptionName::ReuseAddress, SOL_SOCKET, SO_REUSEADDR, false},
        {SocketOptionLevel::Socket, SocketOptionName::KeepAlive, SOL_SOCKET, SO_KEEPALIVE, false},
        {SocketOptionLevel::Socket, SocketOptionName::Broadcast, SOL_SOCKET, SO_BROADCAST, false},
        {SocketOptionLevel::Socket, SocketOptionName::SendBuffer, SOL_SOCKET, SO_SNDBUF, false},
        {SocketOptionLevel::Socket, SocketOptionName::ReceiveBuffer, SOL_SOCKET, SO_RCVBUF, false},
        {SocketOptionLevel::Socket, SocketOptionName::SendTimeout, SOL_SOCKET, SO_SNDTIMEO, false},
        {SocketOptionLevel::Socket, SocketOptionName::ReceiveTimeout, SOL_SOCKET, SO_RCVTIMEO, false},
        {SocketOptionLevel::Socket, SocketOptionName::ExclusiveAddressUse, SOL_SOCKET, SO_REUSEADDR, true},
    };
    for (const Case& c : cases) {
        const NativeSocketOption option = toNativeOption(c.level, c.name);
        EXPECT_EQ(option.level, c.nativeLevel) << static_cast<int>(c.name);
        EXPECT_EQ(option.name, c.nativeName) << static_cast<int>(c.name);
        EXPECT_EQ(option.inverted, c.inverted) << static_cast<int>(c.name);
    }
}

TEST(SocketOptionTest, UnknownLevelsAndNamesAreRefused) {
    const std::string levelText = "Unknown socket level option! Cannot convert!";
    const std::string nameText = "Unknown socket option name! Cannot convert!";
    EXPECT_EQ(thrownText([] { toNativeLevel(static_cast<SocketOptionLevel>(5)); }), levelText);
    // The name is valid at the socket level, yet the text is about the level: an unknown level is
    // reported ahead of the name.
    EXPECT_EQ(thrownText([] { toNativeOption(static_cast<SocketOptionLevel>(5), SocketOptionName::Debug); }),
              levelText);
    // From here on the level is known but the name does not belong to it. KeepAlive, for instance,
    // maps at the socket level and is refused under IP and Tcp.
    EXPECT_EQ(thrownText([] { toNativeOption(SocketOptionLevel::Udp, SocketOptionName::Debug); }), nameText);
    EXPECT_EQ(thrownText([] { toNativeOption(SocketOptionLevel::IPv6, SocketOptionName::Debug); }), nameText);
    EXPECT_EQ(thrownText([] { toNativeOption(SocketOptionLevel::IP, SocketOptionName::KeepAlive); }),
              nameText);
    EXPECT_EQ(thrownText([] { toNativeOption(SocketOptionLevel::Tcp, SocketOptionName::KeepAlive); }),
              nameText);
}

TEST(SocketErrorTest, ErrnoMapsToTheSocketCodes) {
    // blocking decides how EAGAIN reads: on a blocking socket it means that the send or receive
    // time-out ran out, on a non-blocking one that nothing is ready yet.
    struct Case {
        int errnoValue;
        bool blocking;
        int32_t code;
    };
    const Case cases[] = {
        {0, true, 0},
        {EAGAIN, true, SocketError::kTimedOut},
        {EAGAIN, false, SocketError::kWouldBlock},
        {EINPROGRESS, false, SocketError::kWouldBlock},
        {ENOBUFS, true, SocketError::kNoBuffers},
        {ECONNRESET, true, SocketError::kConnectionReset},
        {EPIPE, true, SocketError::kConnectionReset},
        {ENOTCONN, true, SocketError::kNotConnected},
        {ETIMEDOUT, true, SocketError::kTimedOut},
        {ECONNREFUSED, false, SocketError::kConnectionRefused},
        {EADDRINUSE, true, SocketError::kAddressInUse},
    };
    // EPIPE and ECONNRESET give the same code, so a caller need not tell apart the two ways in
    // which a dead connection shows during a send.
    for (const Case& c : cases) {
        EXPECT_EQ(SocketError::fromErrno(c.errnoValue, c.blocking), c.code) << c.errnoValue;
    }
    // These are the Winsock numbers, not errno values. They are pinned as literals because a
    // comparison of constants alone would not notice a renumbering.
    EXPECT_EQ(SocketError::kWouldBlock, 10035);
    EXPECT_EQ(SocketError::kNoBuffers, 10055);
    EXPECT_EQ(SocketError::kConnectionReset, 10054);
    EXPECT_EQ(SocketError::kNotConnected, 10057);
    EXPECT_EQ(SocketError::kTimedOut, 10060);
    // Would-block only means to try again later, so the connection stays up, whereas a time-out
    // counts as the end of it.
    EXPECT_TRUE(SocketError::keepsConnection(SocketError::kWouldBlock));
    EXPECT_FALSE(SocketError::keepsConnection(SocketError::kTimedOut));
}

TEST(TcpClientTest, HostMustBeADottedAddress) {
    const std::string dnsText = "hostname is invalid or requires DNS lookup, which is not supported yet";
    for (const char* host : {"localhost", "0.0.0.0", "255.255.255.255", "", "127.0.0", "example.org"}) {
        TcpClient client;
        EXPECT_EQ(thrownText([&] { client.connect(host, 80, connectTimeoutMs); }), dnsText) << host;
    }
    TcpClient client;
    // A null host has a text of its own, distinct from that of the empty string above.
    EXPECT_EQ(thrownText([&] { client.connect(static_cast<const char*>(nullptr), 80, 100); }),
              "hostname is null");
    // Closing is final: the client refuses a later connect, so a new connection needs a new
    // object.
    client.close();
    EXPECT_EQ(thrownText([&] { client.connect("127.0.0.1", 80, 100); }),
              "Client closed, cannot reuse client!");
}

TEST(TcpClientTest, ConnectToClosedPortFailsQuickly) {
    const int32_t port = closedPort();
    TcpClient client;
    const auto started = Clock::now();
    // A refused connection is an ordinary result here, reported as false and not as an exception.
    EXPECT_FALSE(client.connect("127.0.0.1", port, connectTimeoutMs));
    // A refusal shows in SO_ERROR at once; waiting out the time-out would mean it was missed.
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(connectTimeoutMs));
    EXPECT_FALSE(client.isConnected());
}

TEST(TcpClientTest, SecondConnectFails) {
    ConnectedPair pair;
    EXPECT_TRUE(pair.client.isConnected());
    // The port belongs to a running listener, so only the existing connection can be the reason
    // for the refusal.
    EXPECT_EQ(
        thrownText([&] { pair.client.connect("127.0.0.1", pair.listener.localEndpoint().port(), 100); }),
        "Already connected");
}

TEST(SocketTest, TransfersArriveWholeBothWays) {
    ConnectedPair pair;
    Socket& client = *pair.client.socket();
    std::vector<uint8_t> out(4 * 1024 * 1024);
    // The bytes count from 0 to 255 and start over, so a lost or repeated stretch shifts the
    // pattern and shows in the comparison, unless its length is a multiple of 256.
    std::iota(out.begin(), out.end(), uint8_t(0));
    // Larger than the socket buffers: the sender must loop while the receiver drains.
    auto sender =
        std::async(std::launch::async, [&] { return client.send(out.data(), int64_t(out.size())); });
    std::vector<uint8_t> in(out.size());
    // The result is a code, not a count: 0 means that the whole buffer was filled, over however
    // many reads that took.
    EXPECT_EQ(pair.accepted->receive(in.data(), int64_t(in.size())), 0);
    EXPECT_EQ(sender.get(), 0);
    EXPECT_EQ(in, out);

    const char reply[] = "reply";
    // sizeof counts the terminating NUL as well, so the received bytes form a complete string for
    // the comparison below.
    EXPECT_EQ(pair.accepted->send(reply, sizeof(reply)), 0);
    char back[sizeof(reply)] = {};
    EXPECT_EQ(client.receive(back, sizeof(back)), 0);
    EXPECT_STREQ(back, reply);

    // A size of zero or less succeeds at once without touching the connection. The null check
    // matters only when there is something to send.
    EXPECT_EQ(client.receive(back, 0), 0);
    EXPECT_EQ(client.send(back, -1), 0);
    EXPECT_EQ(thrownText([&] { client.send(nullptr, 1); }), "Unable to send null buffer in socket");
    EXPECT_EQ(pair.accepted->remoteEndpoint().address(), IPAddress::loopback());
    // The two ends must agree: the remote port seen by the accepted socket is the client's own
    // local port.
    EXPECT_EQ(pair.accepted->remoteEndpoint().port(), client.localEndpoint().port());
}

// Gathered parts arrive as one stream in order, also when they exceed the socket buffers and the
// sender works under a deadline (tried first, waited for only when the buffer is full).
TEST(SocketTest, GatheredPartsArriveInOrder) {
    ConnectedPair pair;
    Socket& client = *pair.client.socket();
    // 8 bytes, 3 MiB and 5 bytes, filled from different start values (1, 7 and 200) so that
    // swapped or merged parts would show.
    std::vector<uint8_t> head(8), middle(3 * 1024 * 1024), tail(5);
    std::iota(head.begin(), head.end(), uint8_t(1));
    std::iota(middle.begin(), middle.end(), uint8_t(7));
    std::iota(tail.begin(), tail.end(), uint8_t(200));
    // A deadline is one point in time for the whole transfer, however many waits the sender needs
    // on the way.
    client.setDeadline(Clock::now() + TestSupport::kHangGuard);
    // Starts at a value no send can report, so the check below proves that the count was written.
    int64_t sent = -1;
    auto sender = std::async(std::launch::async, [&] {
        // The empty part with a null pointer must be passed over without ending the send or
        // shifting the parts after it.
        return client.send({{head.data(), int64_t(head.size())},
                            {nullptr, 0},
                            {middle.data(), int64_t(middle.size())},
                            {tail.data(), int64_t(tail.size())}},
                           &sent);
    });
    std::vector<uint8_t> in(head.size() + middle.size() + tail.size());
    EXPECT_EQ(pair.accepted->receive(in.data(), int64_t(in.size())), 0);
    EXPECT_EQ(sender.get(), 0);
    // 8 + 3145728 + 5 = 3145741 bytes; the empty part adds nothing.
    EXPECT_EQ(sent, int64_t(in.size()));
    std::vector<uint8_t> expected(head);
    expected.insert(expected.end(), middle.begin(), middle.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(in, expected);
    // A null pointer is refused as soon as its part claims a size, unlike the empty part above.
    EXPECT_EQ(thrownText([&] { client.send({{nullptr, 1}}); }), "Unable to send null buffer in socket");

    // A peer that has gone: a code, and what went before it is told.
    pair.accepted->close();
    // Early sends may still be taken up by the buffers before the reset is noticed, so up to ten
    // are tried. Each overwrites sent, which therefore tells about the failing one at the end.
    std::vector<uint8_t> big(8 * 1024 * 1024);
    int32_t code = 0;
    for (int attempt = 0; attempt < 10 && code == 0; ++attempt)
        code = client.send({{big.data(), int64_t(big.size())}}, &sent);
    EXPECT_NE(code, 0);
    EXPECT_LT(sent, int64_t(big.size()));
}

// Accepted connections carry the listener's no-delay setting, so it is set once per listener.
TEST(TcpListenerTest, AcceptedSocketsKeepNoDelay) {
    // Both values are tried, so a platform default cannot pass for a setting that was carried
    // over.
    for (const bool noDelay : {true, false}) {
        TcpListener listener(loopbackAnyPort());
        listener.setNoDelay(noDelay);
        listener.start();
        TcpClient client;
        ASSERT_TRUE(client.connect("127.0.0.1", listener.localEndpoint().port(), connectTimeoutMs));
        const auto accepted = listener.accept();
        // Compared with 0 and not with 1, since a set flag need not read back as exactly 1.
        EXPECT_EQ(accepted->getOption(SocketOptionLevel::Tcp, SocketOptionName::NoDelay) != 0, noDelay);
    }
}

TEST(SocketTest, ReceiveAfterPeerClosedReportsNotConnected) {
    ConnectedPair pair;
    pair.client.close();
    char byte = 0;
    // The end of the peer's data gives no byte where one was wanted, so receive reports it as a
    // code. The repeated call must give the same answer and not wait.
    EXPECT_EQ(pair.accepted->receive(&byte, 1), SocketError::kNotConnected);
    EXPECT_FALSE(pair.accepted->isConnected());
    EXPECT_EQ(pair.accepted->receive(&byte, 1), SocketError::kNotConnected);
}

TEST(SocketTest, ReceiveTimeOutReturnsItsCode) {
    ConnectedPair pair;
    pair.accepted->setReceiveTimeout(200);
    EXPECT_EQ(pair.accepted->getReceiveTimeout(), 200);
    char byte = 0;
    const auto started = Clock::now();
    // Nothing is ever sent on this pair, so only the time-out can end the call.
    EXPECT_EQ(pair.accepted->receive(&byte, 1), SocketError::kTimedOut);
    // Without its time-out the receive would never return: beyond it, the hang guard alone.
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(200) + TestSupport::kHangGuard);
}

// receiveSome answers what has arrived without waiting for more, 0 bytes once the peer closed,
// and the time-out's code while nothing comes.
TEST(SocketTest, ReceiveSomeTakesWhatOneReadBrings) {
    ConnectedPair pair;
    Socket& client = *pair.client.socket();
    const char text[] = "abcdef";
    ASSERT_EQ(client.send(text, 6), 0);
    // Filled with zeros, because only six bytes are sent without a terminator and the buffer is
    // then compared as a string.
    char in[64] = {};
    int64_t got = -1;
    // Loopback delivers the six bytes together; the call must not wait for the other 58.
    EXPECT_EQ(pair.accepted->receiveSome(in, sizeof(in), &got), 0);
    EXPECT_EQ(got, 6);
    EXPECT_STREQ(in, "abcdef");

    // Six bytes read through a buffer of four: the first call brings 4, the second the remaining
    // 2, so what does not fit is kept for the next read.
    ASSERT_EQ(client.send(text, 6), 0);
    EXPECT_EQ(pair.accepted->receiveSome(in, 4, &got), 0);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(pair.accepted->receiveSome(in, 4, &got), 0);
    EXPECT_EQ(got, 2);

    pair.client.close();
    // Here the end of the stream is a success with 0 bytes, where receive would report
    // kNotConnected. It also marks the socket as disconnected, so the call after it does get that
    // code.
    EXPECT_EQ(pair.accepted->receiveSome(in, sizeof(in), &got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_FALSE(pair.accepted->isConnected());
    EXPECT_EQ(pair.accepted->receiveSome(in, sizeof(in), &got), SocketError::kNotConnected);

    // A fresh pair is needed, because the first one is no longer connected.
    ConnectedPair silent;
    silent.accepted->setReceiveTimeout(100);
    EXPECT_EQ(silent.accepted->receiveSome(in, sizeof(in), &got), SocketError::kTimedOut);
    EXPECT_EQ(got, 0);
}

TEST(SocketTest, NonBlockingReceiveWouldBlockAndStaysConnected) {
    ConnectedPair pair;
    ASSERT_TRUE(pair.accepted->setBlocking(false));
    char byte = 0;
    // A missing byte is no fault of the connection in this mode, so the socket must remain usable
    // after the code.
    EXPECT_EQ(pair.accepted->receive(&byte, 1), SocketError::kWouldBlock);
    EXPECT_TRUE(pair.accepted->isConnected());
}

TEST(SocketTest, SendToClosedPeerReturnsACode) {
    ConnectedPair pair;
    pair.accepted->close();
    std::vector<char> chunk(64 * 1024, 'x');
    int32_t code = 0;
    // The first sends may still land in the buffer; the peer's reset turns the next into an error
    // (and without MSG_NOSIGNAL into a SIGPIPE that ends the process).
    for (int i = 0; i < 1000 && code == 0; ++i) {
        // 1000 chunks of 64 KiB, 62.5 MiB in all, bound the loop should no error ever come.
        code = pair.client.socket()->send(chunk.data(), int64_t(chunk.size()));
    }
    EXPECT_EQ(code, SocketError::kConnectionReset);
    EXPECT_FALSE(pair.client.socket()->isConnected());
}

TEST(SocketTest, TimeoutsAndOptionsReadBack) {
    Socket socket(IPAddress::kInterNetwork, Socket::kStream, Socket::kTcp);
    // The two time-outs get different values, so mixing up the receive and send options would
    // show.
    socket.setReceiveTimeout(1500);
    socket.setSendTimeout(2500);
    EXPECT_EQ(socket.getReceiveTimeout(), 1500);
    EXPECT_EQ(socket.getSendTimeout(), 2500);
    socket.setOption(SocketOptionLevel::Tcp, SocketOptionName::NoDelay, 1);
    EXPECT_NE(socket.getOption(SocketOptionLevel::Tcp, SocketOptionName::NoDelay), 0);
    // The option is inverted: switching exclusive use on clears SO_REUSEADDR, which reads as 0
    // under its own name and as 1 through the exclusive one.
    socket.setExclusiveAddressUse(true);
    EXPECT_EQ(socket.getOption(SocketOptionLevel::Socket, SocketOptionName::ReuseAddress), 0);
    EXPECT_EQ(socket.getOption(SocketOptionLevel::Socket, SocketOptionName::ExclusiveAddressUse), 1);
    socket.close();
    // Caught by hand because the error code is checked as well as the text; the explicit failure
    // covers the case that nothing is thrown.
    try {
        socket.setReceiveTimeout(100);
        ADD_FAILURE() << "no exception on a closed socket";
    } catch (const SocketErrorException& error) {
        EXPECT_STREQ(error.what(), "Failed to set socket option");
        EXPECT_EQ(error.errorCode(), SocketError::kBadHandle);
    }
}

TEST(SocketTest, AcceptNeedsListen) {
    Socket socket(IPAddress::kInterNetwork, Socket::kStream, Socket::kTcp);
    EXPECT_EQ(thrownText([&] { socket.accept(); }), "Socket must listen before accept");
}

TEST(SocketTest, BindToABusyPortFailsWithItsCode) {
    TcpListener first(loopbackAnyPort());
    first.start();
    Socket second(IPAddress::kInterNetwork, Socket::kStream, Socket::kTcp);
    try {
        // The endpoint is read after the start, so it carries the port really in use. With port 0
        // this bind would simply get another free one.
        second.bind(first.localEndpoint());
        ADD_FAILURE() << "second bind succeeded";
    } catch (const SocketErrorException& error) {
        EXPECT_STREQ(error.what(), "Failed to bind socket");
        EXPECT_EQ(error.errorCode(), SocketError::kAddressInUse);
    }
}

TEST(TcpListenerTest, PortZeroReportsTheChosenPort) {
    TcpListener listener(0);
    // Before the start nothing is bound, so the listener can only repeat the port it was asked
    // for.
    EXPECT_EQ(listener.localEndpoint().port(), 0);
    listener.start();
    listener.start(); // running: no second bind
    const IPEndPoint bound = listener.localEndpoint();
    EXPECT_NE(bound.port(), 0);
    // A listener given just a port accepts on every local address, not on loopback alone.
    EXPECT_EQ(bound.address(), IPAddress::any());
    listener.stop();
    // Stopping forgets the chosen port and goes back to the requested 0, so the next start may end
    // up on a different one.
    EXPECT_EQ(listener.localEndpoint().port(), 0);
    listener.start(); // the fresh socket binds again
    EXPECT_NE(listener.localEndpoint().port(), 0);
}

TEST(TcpListenerTest, AcceptNeedsARunningListener) {
    TcpListener listener(loopbackAnyPort());
    // The listener's own check answers here, with a different text from that of a bare socket that
    // does not listen.
    EXPECT_EQ(thrownText([&] { listener.accept(); }), "Can't accept socket! TCPListener is not running!");
}

TEST(TcpListenerTest, FailedStartLeavesItStoppedAndStartable) {
    TcpListener busy(loopbackAnyPort());
    busy.start();
    TcpListener listener(busy.localEndpoint());
    // A start that throws must leave no half-started state behind, since the same object is
    // started again once the port is free.
    EXPECT_EQ(thrownText([&] { listener.start(); }), "Failed to bind socket");
    EXPECT_FALSE(listener.isRunning());
    busy.stop();
    listener.start();
    EXPECT_TRUE(listener.isRunning());
}

TEST(TcpListenerTest, StopAndShutdownWakeAWaitingAccept) {
    for (bool viaShutdown : {false, true}) {
        TcpListener listener(loopbackAnyPort());
        listener.start();
        // 0 means that the waiting thread has not started yet; afterwards it holds the kernel's id
        // of that thread, under which its state is looked up.
        std::atomic<pid_t> thread{0};
        auto waiting = std::async(std::launch::async, [&] {
            thread = ::gettid();
            return thrownText([&] { listener.accept(); });
        });
        // Stopped only once it waits in accept: stopped before, accept fails at the listener's
        // own check instead, which wakes nothing. The hang guard only guards against a hang, and
        // the listener is stopped after it all the same, so that the waiting thread ends.
        const auto guard = Clock::now() + TestSupport::kHangGuard;
        bool blocked = false;
        // The id is tested first, so nothing is looked up for thread 0. The result is kept in a
        // variable to tell after the loop whether it ended by success or by the guard.
        while (!(blocked = thread != 0 && blockedInAccept(thread)) && Clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(blocked) << "never blocked in accept";
        if (viaShutdown) {
            listener.shutdown();
        } else {
            listener.stop();
        }
        // The bounded wait comes first because get() would block without limit if the accept had
        // not been woken.
        ASSERT_EQ(waiting.wait_for(TestSupport::kHangGuard), std::future_status::ready) << viaShutdown;
        // This text comes from the interrupted accept itself; the listener's own check would have
        // said that it is not running.
        EXPECT_EQ(waiting.get(), "Invalid socket");
        listener.stop();
    }
}

// A wait on several sockets reports the ones with data (or a connection to accept) when asked
// for, and a socket shut down always; with none ready it ends at its time-out. A pending accept takes
// what waits and never blocks.
TEST(SocketTest, WaitingOnSeveralSockets) {
    ConnectedPair first;
    ConnectedPair second;
    // Each entry pairs a socket with whether arriving data should count, and the wait fills in
    // ready. The entries hold plain pointers, so the sockets must outlive them.
    std::vector<SocketWait> waits{{first.accepted.get(), true}, {second.accepted.get(), true}};
    // A time of 0 only looks and returns. The result is a code and not a number of sockets: it is
    // 0 here with none ready and 0 below with one.
    EXPECT_EQ(Socket::waitForAny(waits, std::chrono::milliseconds(0)), 0);
    EXPECT_FALSE(waits[0].ready || waits[1].ready);

    const char byte = 'x';
    ASSERT_EQ(second.client.socket()->send(&byte, 1), 0);
    // -1 waits without limit, which ends here because the byte has already been sent.
    EXPECT_EQ(Socket::waitForAny(waits, std::chrono::milliseconds(-1)), 0);
    EXPECT_FALSE(waits[0].ready);
    EXPECT_TRUE(waits[1].ready);
    // The byte is still unread, so the socket would be reported again if data counted. The check
    // also shows that ready is cleared by each wait and not left from the last one.
    waits[1].readable = false; // data no longer ends the wait for it
    EXPECT_EQ(Socket::waitForAny(waits, std::chrono::milliseconds(0)), 0);
    EXPECT_FALSE(waits[1].ready);
    first.client.socket()->close(); // the end of the peer's data is readable
    EXPECT_EQ(Socket::waitForAny(waits, std::chrono::milliseconds(-1)), 0);
    EXPECT_TRUE(waits[0].ready);

    TcpListener listener(loopbackAnyPort());
    listener.start();
    EXPECT_EQ(listener.acceptPending(), nullptr);
    TcpClient client;
    ASSERT_TRUE(client.connect("127.0.0.1", listener.localEndpoint().port(), connectTimeoutMs));
    std::vector<SocketWait> listening{{listener.listeningSocket().get(), true}};
    // acceptPending does not wait, so this wait makes sure that the connection has reached the
    // queue first.
    EXPECT_EQ(Socket::waitForAny(listening, std::chrono::milliseconds(-1)), 0);
    EXPECT_TRUE(listening[0].ready);
    EXPECT_NE(listener.acceptPending(), nullptr);
    // The single waiting connection has been taken, so the queue is empty again and the answer is
    // null.
    EXPECT_EQ(listener.acceptPending(), nullptr);
    // Taken non-blocking, a connection reads what has come without waiting for more.
    TcpClient later;
    ASSERT_TRUE(later.connect("127.0.0.1", listener.localEndpoint().port(), connectTimeoutMs));
    EXPECT_EQ(Socket::waitForAny(listening, std::chrono::milliseconds(-1)), 0);
    const std::unique_ptr<Socket> nonBlocking = listener.acceptPending(true);
    ASSERT_NE(nonBlocking, nullptr);
    char nothing = 0;
    int64_t got = -1;
    // Nothing has been sent, so a blocking socket without a time-out would hang in this call.
    EXPECT_EQ(nonBlocking->receiveSome(&nothing, 1, &got),
              OndrixFramework::Network::SocketError::kWouldBlock);
    // Shut down, the listener ends every wait on it, and its accept fails.
    listener.shutdown();
    // With data switched off and no time limit, only the shutdown can end the next wait.
    listening[0].readable = false;
    EXPECT_EQ(Socket::waitForAny(listening, std::chrono::milliseconds(-1)), 0);
    EXPECT_TRUE(listening[0].ready);
    // An exception and not null, so a caller can tell a listener that was shut down from one with
    // an empty queue.
    EXPECT_EQ(thrownText([&] { listener.acceptPending(); }), "Invalid socket");
}
