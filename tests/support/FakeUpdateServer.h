#pragma once
// A loopback update server that speaks the update server's HTTP protocol, for tests and for
// trying the program without the maker's server. One POST per connection, read by a small HTTP
// reader of its own (not the client's), on 127.0.0.1.
//
// It offers version lists per device identity, runs builds whose status goes "InProgress" with
// rising progress over a few polls to "Succeeded" (or "Failed"), and answers "/getDeviceImage"
// with a device image holding simulated-device firmware of the built version. Knobs shape the
// replies for the client's edge cases, and every request's raw bytes are recorded.
//
// An address with a leading path segment shapes the replies to it, so that a program or a QML
// test reaches a failure by the address alone: "/answer-404" and "/answer-301" (a redirect to the
// server's root) replace the status, "/delay-<ms>" answers that late and "/trickle-<ms>" sends one
// byte each <ms>, e.g. "http://127.0.0.1:2020/delay-8000". The segment is not part of the
// recorded path.

#include "support/DeviceImageBuilder.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace OndrixFramework::Network {
class Socket;
class TcpListener;
} // namespace OndrixFramework::Network

namespace Ondrix::TestSupport {

// A device identity the server knows, with the image versions it offers for it, oldest first.
struct FakeUpdateDevice {
    std::string hardwareName;
    std::string hardwareVersion;
    std::string firmwareName;
    std::vector<std::string> versions;
};

// The identity the simulated device's nodes report by default, besides their hardware names.
inline constexpr const char* kDefaultHardwareVersion = "2.1";
inline constexpr const char* kDefaultFirmwareName = "OndrixTrackerFw";

struct FakeUpdateServerConfig {
    std::vector<FakeUpdateDevice> devices;
    int buildPolls = 3;                      // status polls answered "InProgress" before the build ends
    bool buildsFail = false;                 // a build ends "Failed" instead of "Succeeded"
    size_t buildIdLength = 36;               // the length of the build ids handed out
    size_t firmwarePayloadBytes = 300;       // the firmware's payload, made from the version
    std::vector<DeviceImageFile> imageFiles; // files every image carries after the firmware

    // The simulated device's nodes "OndrixTracker" and "OndrixBase", hardware version "2.1", each
    // under the firmware names "OndrixTrackerFw" and its own hardware name: the installed version
    // "7.4.2" and a newer "7.5.0".
    static FakeUpdateServerConfig defaults();
    // The configuration file of ondrix-fake-update-server (see its --help); throws on a malformed one.
    static FakeUpdateServerConfig fromJson(const std::string& text);
};

// How replies are written; the default is a well-formed reply with Content-Length.
struct ReplyShape {
    enum class Framing { ContentLength, Chunked, ReadToClose };

    std::optional<int> status;                // replaces the operation's status code
    std::optional<std::string> statusMessage; // replaces the operation's "status_msg" text
    bool omitStatusMessage = false;           // no "status_msg" line at all
    Framing framing = Framing::ContentLength;
    size_t chunkBytes = 100;                   // the size of each chunk
    bool lowerCaseNames = false;               // "content-length", "transfer-encoding", ...
    std::optional<std::string> contentLength;  // written instead of the body's length
    std::optional<std::string> firstChunkSize; // written instead of the first chunk's size
    std::string chunkExtension;                // written after each chunk's size, ";" included
    std::vector<std::string> extraHeaderLines;
    // "Content-Encoding: gzip" and the body gzip-compressed, unasked, as a server that compresses
    // every reply does.
    bool gzipBody = false;
    std::optional<std::string> body; // replaces what the operation would answer
    std::string afterBody;           // bytes sent after the body (after the last chunk)
    size_t cutEnd = 0;               // bytes of the framed reply left unsent before closing
    bool keepOpen = false;           // after the reply, wait for the client to close
    bool silent = false;             // read the request, answer nothing, wait for the client to close
    int delayMs = 0;                 // wait this long after the request before answering
    int trickleMs = 0;               // send the reply one byte at a time, this long apart
};

struct RecordedRequest {
    std::string raw; // every byte received
    std::string method;
    std::string path;
    std::vector<std::string> headerLines;
    std::string body;
    std::map<std::string, std::string> form; // the body's fields, decoded
};

class FakeUpdateServer {
public:
    explicit FakeUpdateServer(FakeUpdateServerConfig config = FakeUpdateServerConfig::defaults());
    ~FakeUpdateServer();
    FakeUpdateServer(const FakeUpdateServer&) = delete;
    FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

    // Listens on 127.0.0.1 and the given port (0: one the system picks); throws when it cannot.
    void start(int32_t port = 0);
    void stop();
    int32_t port() const { return m_port.load(); }
    // "http://127.0.0.1:<port>"
    std::string url() const;

    // Shapes every later reply.
    void setReplyShape(const ReplyShape& shape);
    void setConfig(const FakeUpdateServerConfig& config);

    std::vector<RecordedRequest> requests() const;
    // The image the server answers for a build of this version.
    Bytes imageFor(const std::string& version) const;

private:
    struct Build {
        std::string version;
        int polls = 0;
    };
    struct Reply {
        int status = 200;
        std::optional<std::string> statusMessage = std::string("success");
        std::string body;
        std::string contentType = "text/plain";
    };

    void serve();
    void handle(OndrixFramework::Network::Socket& connection);
    Reply answer(const RecordedRequest& request);
    std::string frame(const Reply& reply, const ReplyShape& shape) const;
    void waitForClose(OndrixFramework::Network::Socket& connection);
    // False when the server stops within the pause.
    bool pause(int milliseconds);
    void send(OndrixFramework::Network::Socket& connection, const std::string& bytes,
              const ReplyShape& shape);
    std::string newBuildId();
    Bytes imageLocked(const std::string& version) const;

    mutable std::mutex m_mutex; // everything below but the listener and the thread
    FakeUpdateServerConfig m_config;
    ReplyShape m_shape;
    std::vector<RecordedRequest> m_requests;
    std::map<std::string, Build> m_builds;
    uint64_t m_nextBuild = 1;
    OndrixFramework::Network::Socket* m_connection = nullptr; // the one being served, for stop

    std::unique_ptr<OndrixFramework::Network::TcpListener> m_listener;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::condition_variable m_stopped; // wakes the reply's delays at stop
    std::atomic<int32_t> m_port{0};
};

// Decodes "a=b&c=d" with %XX escapes and "+" for a space.
std::map<std::string, std::string> decodeForm(const std::string& body);

} // namespace Ondrix::TestSupport
