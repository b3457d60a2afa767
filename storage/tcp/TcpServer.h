#pragma once
// The storage service's TCP server: a bounded pool of workers answers one request per connection
// against the file store. The workers take turns at waiting: the one whose turn it is accepts
// connections and takes in the bytes of every request still arriving, and once a request is
// whole it serves it itself (no hand-over to another thread) while the next idle worker takes
// its place. A peer that sends slowly, or nothing after a header, so holds no worker; only the
// store operation and the reply do.

#include <Network/Socket.h>
#include <Network/TcpListener.h>
#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/Storage/ITcpServer.h>

#include "tcp/StorageProtocol.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Ondrix::Storage {

class BasicStorage;

// Names the address to listen on instead of 127.0.0.1 (dotted IPv4, e.g. "0.0.0.0" for every
// address). The protocol has no authentication: whoever reaches the port reads and writes the store.
inline constexpr const char* kTcpAddressVariable = "ONDRIX_STORAGE_TCP_ADDRESS";

struct TcpServerSettings {
    // A peer holds its worker this long at most: the whole request must arrive within the
    // receive time-out from its first byte, and the whole reply leave within the send time-out.
    static constexpr int32_t kDefaultReceiveTimeoutMs = 10000;
    static constexpr int32_t kDefaultSendTimeoutMs = 10000;
    // Requests served at once (store operation and reply); past it, whole requests wait for a
    // free worker.
    static constexpr int32_t kDefaultMaxConcurrentConnections = 32;
    // Connections whose request is still arriving; past it, new connections wait in the
    // listener's queue.
    static constexpr int32_t kDefaultMaxArrivingConnections = 256;
    // The body memory that all requests in flight hold together beyond the first
    // kFrameBodyFirstStep bytes each (which the bound on arriving connections bounds): a request
    // that would go past it is refused like one above the length limit, so small requests still
    // get in while large bodies fill it.
    static constexpr std::size_t kDefaultMaxRequestMemory = 64u * 1024u * 1024u;
    // After a failed accept (no descriptor left, say) the next one waits this long: a failure
    // that persists would otherwise spin the accepting worker and flood the log.
    static constexpr int32_t kDefaultAcceptRetryPauseMs = 100;

    OndrixFramework::Network::IPEndPoint endpoint{OndrixFramework::Network::IPAddress::loopback(), 0};
    int32_t receiveTimeoutMs = kDefaultReceiveTimeoutMs;
    int32_t sendTimeoutMs = kDefaultSendTimeoutMs;
    int32_t acceptRetryPauseMs = kDefaultAcceptRetryPauseMs;
    int32_t maxConcurrentConnections = kDefaultMaxConcurrentConnections;
    int32_t maxArrivingConnections = kDefaultMaxArrivingConnections;
    std::size_t maxRequestMemory = kDefaultMaxRequestMemory;
    // Receives each diagnostic line, without a line end; the libraries' log sink when empty.
    std::function<void(const std::string&)> log;

    // Loopback, port 0, unless ONDRIX_STORAGE_TCP_ADDRESS names another address; an address
    // that does not parse throws rather than falling back to some other interface.
    static TcpServerSettings fromEnvironment();
};

class TcpServer : public InterfaceContract::InterfacedObject {
public:
    // Creates the listener and its socket; throws the socket framework's failure.
    explicit TcpServer(BasicStorage& store,
                       TcpServerSettings settings = TcpServerSettings::fromEnvironment());
    ~TcpServer() override;

    // ITcpServer
    void start();
    void stop();
    void getPort(int32_t* port);

    int32_t port() const { return m_port.load(); }
    // The listening address and port while running, the configured ones otherwise.
    OndrixFramework::Network::IPEndPoint localEndpoint() const { return m_listener->localEndpoint(); }
    bool isRunning() const { return m_running.load(); }
    // The body memory that requests in flight hold beyond their first step each (a test hook).
    std::size_t requestMemory() const { return m_requestMemory.load(); }
    // The connections accepted since construction, whether served or dropped since (a test hook:
    // a test waits on it to know the server holds its peer).
    std::size_t acceptedConnections() const { return m_acceptedConnections.load(); }
    // What a request gets in reply, without the socket (the command table).
    StorageResponse execute(const StorageRequest& request);

    InterfaceContract::Details::InterfaceEntry<ITcpServer, TcpServer> m_tcpServerEntry{this};

private:
    struct Arriving;
    enum class Progress { Waiting, Whole, Dropped };

    void work();
    // Called with m_connectionMutex held: one more worker, while under the limit.
    void addWorker();
    // By the worker whose turn it is, unlocked: waits, accepts and reads until a request is
    // whole, and returns it; null once the server stops or an accept failed (`acceptFailed`).
    std::unique_ptr<Arriving> nextRequest(bool& acceptFailed);
    // Takes in the connections waiting in the listener's queue (up to the bound on arriving
    // ones) and answers the first whose request is whole already, leaving the rest queued.
    std::unique_ptr<Arriving> acceptPending();
    Progress takeIn(Arriving& connection);
    // Grants the body memory the connection's next read needs; false past the bound.
    bool reserveMemory(Arriving& connection);
    void drop(std::unique_ptr<Arriving> connection);
    void serve(Arriving& connection);
    void logLine(const std::string& text);

    BasicStorage& m_store;
    const TcpServerSettings m_settings;
    std::shared_ptr<OndrixFramework::Network::TcpListener> m_listener;
    std::mutex m_controlMutex; // start and stop, from any thread
    std::atomic<int32_t> m_port{0};
    // Guards m_running against a connection entering service, so stop can always reach it, and
    // the connections in service, the workers and whose turn it is to accept.
    std::mutex m_connectionMutex;
    std::atomic<bool> m_running{false};
    std::condition_variable m_stopping; // ends the pause after a failed accept
    std::condition_variable m_turn;     // nobody accepts any more, or stopping
    std::set<OndrixFramework::Network::Socket*> m_inService;
    // Connections whose request is still arriving: only the worker whose turn it is touches them
    // (stop, once no worker is left).
    std::vector<std::unique_ptr<Arriving>> m_arriving;
    std::atomic<std::size_t> m_requestMemory{0};
    std::atomic<std::size_t> m_acceptedConnections{0};
    std::vector<std::thread> m_workers;
    int32_t m_idleWorkers = 0;     // waiting for their turn at accepting
    int32_t m_spinningWorkers = 0; // of those, the ones looking for it without sleeping
    bool m_accepting = false;      // one worker waits in accept
    // m_accepting's opposite, for the spinning workers to look at without the lock.
    std::atomic<bool> m_turnOpen{false};
};

} // namespace Ondrix::Storage
