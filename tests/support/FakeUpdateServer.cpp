/*
 * Runs a small HTTP server on loopback that plays the update service for a client under test. One
 * thread accepts connections one at a time, reads a single request from each, records it, works
 * out the regular reply, then frames and sends it as the current reply shape says, which may
 * delay, distort or withhold it. The mutex guards the config, shape, recorded requests, builds and
 * current connection, which the test's threads share with the server thread. A client starts a
 * build, polls its status until it is finished, and only then gets the image.
 */
#include "FakeUpdateServer.h"

#include "usb/Simulator/SimulatedFirmware.h"
#include <Network/IPAddress.h>
#include <Network/IPEndPoint.h>
#include <Network/Socket.h>
#include <Network/SocketError.h>
#include <Network/TcpListener.h>
#include <Ondrix/InterfaceContract/HexDigit.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace Ondrix::TestSupport {

using namespace OndrixFramework::Network;
using Ondrix::InterfaceContract::hexDigitValue;

namespace {

// A request larger than this is no request of the update client's.
constexpr size_t kMaxRequestBytes = 1024 * 1024;
// How long a client may take to send its request, and to close a connection the server holds
// open; stop wakes both waits at once.
constexpr int32_t kRequestTimeoutMs = 10000;
constexpr int32_t kHoldOpenMs = 120000;
// The pause after a failed accept, so a lasting failure does not spin.
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(50);

// Statuses outside this list still get a phrase: the 405 for a wrong method goes out as "405
// Status".
const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Takes a leading "/answer-<status>", "/delay-<ms>" or "/trickle-<ms>" segment off the path into
// the shape.
void applyPathShape(std::string& path, ReplyShape& shape, int32_t port) {
    for (const char* prefix : {"/answer-", "/delay-", "/trickle-"}) {
        const std::string start = prefix;
        if (path.compare(0, start.size(), start) != 0)
            continue;
        // The number must be followed by another slash; "/delay-500" alone stays an ordinary path.
        const size_t end = path.find('/', start.size());
        if (end == std::string::npos)
            return;
        int value = 0;
        try {
            value = std::stoi(path.substr(start.size(), end - start.size()));
        } catch (const std::exception&) {
            // A segment without a number leaves path and shape untouched, so the request is
            // answered by its full path.
            return;
        }
        // Keeps the slash that starts the rest: "/delay-500/getDeviceImage" becomes
        // "/getDeviceImage" with a delay of 500.
        path.erase(0, end);
        if (start == "/answer-") {
            shape.status = value;
            if (value >= 300 && value < 400)
                shape.extraHeaderLines.push_back("Location: http://127.0.0.1:" + std::to_string(port) + "/");
        } else if (start == "/delay-") {
            shape.delayMs = value;
        } else {
            shape.trickleMs = value;
        }
        // One segment is taken per request; a second one stays in the path.
        return;
    }
}

// Writes a chunk size as chunked framing wants it, in hexadecimal without prefix or padding: 4096
// gives "1000".
std::string hex(size_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%zX", value);
    return text;
}

// The request as far as the bytes go: complete once the header block and Content-Length bytes of
// body are there.
bool parseRequest(const std::string& raw, RecordedRequest& request) {
    const size_t headerEnd = raw.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return false;
    size_t length = 0;
    size_t lineStart = 0;
    bool first = true;
    // The caller parses all bytes again after each piece received, so lines from an earlier
    // attempt must go or they would be listed twice.
    request.headerLines.clear();
    while (lineStart < headerEnd) {
        // Always finds an end, since the last header line is closed by the first half of the
        // blank-line mark at headerEnd.
        size_t lineEnd = raw.find("\r\n", lineStart);
        const std::string line = raw.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            first = false;
            const size_t space = line.find(' ');
            // In "POST /x HTTP/1.1" the spaces are at 4 and 7, so the path is the 7 - 4 - 1 = 2
            // characters from position 5.
            const size_t second = line.find(' ', space + 1);
            request.method = line.substr(0, space);
            request.path = space == std::string::npos ? "" : line.substr(space + 1, second - space - 1);
            continue;
        }
        request.headerLines.push_back(line);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && lowerCase(line.substr(0, colon)) == "content-length")
            length = std::stoul(line.substr(colon + 1));
    }
    // Tested before waiting for the body, so an oversized announcement ends the connection at
    // once. The exception, like one from a length that is no number, is caught and printed by
    // serve.
    if (length > kMaxRequestBytes)
        throw std::runtime_error("request body too long");
    // The 4 is the blank-line mark. Until the whole body is there the caller keeps receiving;
    // bytes beyond it are ignored.
    if (raw.size() < headerEnd + 4 + length)
        return false;
    request.body = raw.substr(headerEnd + 4, length);
    return true;
}

// The CRC-32 that gzip puts in its trailer, computed bit by bit without a table. The text
// "123456789" gives 0xCBF43926.
uint32_t crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= static_cast<uint8_t>(c);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// A gzip member whose deflate data is made of stored blocks: what any gzip reader takes, without
// a compressor.
std::string gzipStored(const std::string& data) {
    // A stored block has a 16-bit length field, so longer data is split: 70000 bytes become blocks
    // of 65535 and 4465.
    constexpr size_t kMaxStoredBlock = 65535;
    // The explicit length is needed because the header contains zero bytes, at which a plain C
    // string would end.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    size_t at = 0;
    // Runs at least once, because even empty data needs one block marked as the last.
    do {
        const size_t n = std::min(kMaxStoredBlock, data.size() - at);
        out += static_cast<char>(at + n == data.size() ? 1 : 0); // BFINAL, BTYPE 00
        appendLittleEndian(out, uint32_t(n), 2);
        // The format repeats the length as its one's complement, which readers check against the
        // first.
        appendLittleEndian(out, uint32_t(~n & 0xFFFFu), 2);
        out.append(data, at, n);
        at += n;
    } while (at < data.size());
    // The trailer covers the uncompressed data: its checksum, then its size.
    appendLittleEndian(out, crc32(data), 4);
    appendLittleEndian(out, uint32_t(data.size()), 4);
    return out;
}

// Makes firmware content that depends only on version and length, so the image a test asks for
// equals the one served, while different versions get different seeds from the hash of their text.
Bytes firmwarePayload(const std::string& version, size_t length) {
    Bytes payload(length);
    uint32_t seed = 2166136261u;
    for (char c : version)
        seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
    for (size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very few
        // steps.
        payload[i] = static_cast<uint8_t>(seed >> 16);
    }
    return payload;
}

} // namespace

// Splits the body at "&" and "=" first and decodes afterwards, so an encoded separator inside a
// value does not split it. When a name occurs twice the last value wins.
std::map<std::string, std::string> decodeForm(const std::string& body) {
    auto decode = [](const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+') {
                out += ' ';
            } else if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
                       hexDigitValue(text[i + 2]) >= 0) {
                // "%41" gives 4 * 16 + 1 = 65, the letter A; the two digits are then skipped.
                out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
                i += 2;
            } else {
                // A percent sign without two hex digits after it is kept as it stands.
                out += text[i];
            }
        }
        return out;
    };
    std::map<std::string, std::string> fields;
    size_t at = 0;
    // The test includes the end of the body, so "a=1&" also yields a field with an empty name; an
    // empty body yields none.
    while (at <= body.size() && !body.empty()) {
        size_t amp = body.find('&', at);
        if (amp == std::string::npos)
            amp = body.size();
        const std::string pair = body.substr(at, amp - at);
        const size_t equals = pair.find('=');
        if (equals == std::string::npos)
            fields[decode(pair)] = "";
        else
            fields[decode(pair.substr(0, equals))] = decode(pair.substr(equals + 1));
        at = amp + 1;
    }
    return fields;
}

FakeUpdateServerConfig FakeUpdateServerConfig::defaults() {
    FakeUpdateServerConfig config;
    // Both nodes of the simulated device as it comes by default: the version it runs and a newer
    // one. Under the firmware name the node reports, and under its hardware name, which is what the
    // program's update model sends in the firmware name field.
    for (const char* hardware : {"OndrixTracker", "OndrixBase"}) {
        for (const char* firmware : {kDefaultFirmwareName, hardware})
            config.devices.push_back({hardware, kDefaultHardwareVersion, firmware, {"7.4.2", "7.5.0"}});
    }
    return config;
}

// The device list and each device's fields are required, and the JSON library throws when one is
// missing. The other settings keep their defaults.
FakeUpdateServerConfig FakeUpdateServerConfig::fromJson(const std::string& text) {
    const nlohmann::json document = nlohmann::json::parse(text);
    FakeUpdateServerConfig config;
    for (const auto& device : document.at("devices")) {
        FakeUpdateDevice entry;
        entry.hardwareName = device.at("hardwareName").get<std::string>();
        entry.hardwareVersion = device.at("hardwareVersion").get<std::string>();
        entry.firmwareName = device.at("firmwareName").get<std::string>();
        entry.versions = device.at("versions").get<std::vector<std::string>>();
        config.devices.push_back(entry);
    }
    config.buildPolls = document.value("buildPolls", config.buildPolls);
    config.buildsFail = document.value("buildsFail", config.buildsFail);
    config.firmwarePayloadBytes = document.value("firmwarePayloadBytes", config.firmwarePayloadBytes);
    if (document.contains("files")) {
        for (const auto& file : document.at("files")) {
            const std::string data = file.at("text").get<std::string>();
            config.imageFiles.push_back(
                {file.at("name").get<std::string>(), Bytes(data.begin(), data.end())});
        }
    }
    return config;
}

FakeUpdateServer::FakeUpdateServer(FakeUpdateServerConfig config) : m_config(std::move(config)) {}

FakeUpdateServer::~FakeUpdateServer() {
    stop();
}

void FakeUpdateServer::start(int32_t port) {
    // A second start while the thread exists does nothing.
    if (m_thread.joinable())
        return;
    m_listener = std::make_unique<TcpListener>(IPEndPoint(IPAddress::loopback(), port));
    m_listener->setExclusiveAddressUse(false);
    m_listener->start();
    // Reads the port back from the listener, since with port 0 the system chooses one.
    m_port = m_listener->localEndpoint().port();
    // Cleared before the thread starts, so a server that was stopped can be started again.
    m_stopping = false;
    m_thread = std::thread(&FakeUpdateServer::serve, this);
}

void FakeUpdateServer::stop() {
    if (!m_thread.joinable())
        return;
    {
        // The flag changes under the mutex so that a pause cannot miss the wake-up between its
        // check and its wait. It also means serve either sees the flag before it publishes a new
        // connection or has published it in time to be shut down here.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_stopped.notify_all();
        if (m_connection != nullptr)
            m_connection->shutdown();
    }
    // The join needs accept to return, so the listener is shut down first. It is stopped only
    // after the thread has finished using it.
    m_listener->shutdown();
    m_thread.join();
    m_listener->stop();
}

std::string FakeUpdateServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port());
}

// Takes effect with the next request recorded; one already being answered works on its own copy.
void FakeUpdateServer::setReplyShape(const ReplyShape& shape) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shape = shape;
}

void FakeUpdateServer::setConfig(const FakeUpdateServerConfig& config) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config = config;
}

std::vector<RecordedRequest> FakeUpdateServer::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

Bytes FakeUpdateServer::imageFor(const std::string& version) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return imageLocked(version);
}

// The caller must hold the mutex. It is separate from imageFor because answer already holds the
// lock and taking it twice would deadlock.
Bytes FakeUpdateServer::imageLocked(const std::string& version) const {
    const Bytes firmware = OndrixUsbLibrary::Simulator::buildFirmware(
        version, firmwarePayload(version, m_config.firmwarePayloadBytes));
    return buildDeviceImage(firmware, m_config.imageFiles);
}

// Handles one connection after another, so a reply held open delays the next client until it ends.
// A failure while handling is printed and costs only that connection.
void FakeUpdateServer::serve() {
    while (!m_stopping) {
        std::unique_ptr<Socket> connection;
        try {
            connection = m_listener->accept();
        } catch (const std::exception&) {
            if (m_stopping)
                return;
            std::this_thread::sleep_for(kAcceptRetryPause);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Stop may have run between accept and this lock, when there was no connection for it
            // to shut down.
            if (m_stopping)
                return;
            m_connection = connection.get();
        }
        try {
            handle(*connection);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "fake update server: %s\n", error.what());
        }
        {
            // The pointer is withdrawn before the socket is closed and destroyed, so stop cannot
            // reach a dead one.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connection = nullptr;
        }
        connection->close();
    }
}

// Reads until one request is complete, then records and answers it. A connection that fails, ends
// early or sends too much is dropped without a record.
void FakeUpdateServer::handle(Socket& connection) {
    connection.setBlocking(true);
    connection.setReceiveTimeout(kRequestTimeoutMs);
    connection.setSendTimeout(kRequestTimeoutMs);
    RecordedRequest request;
    char piece[4096];
    for (;;) {
        int64_t received = 0;
        if (connection.receiveSome(piece, sizeof piece, &received) != 0 || received == 0)
            return;
        request.raw.append(piece, size_t(received));
        if (request.raw.size() > kMaxRequestBytes)
            return;
        if (parseRequest(request.raw, request))
            break;
    }
    request.form = decodeForm(request.body);

    ReplyShape shape;
    Reply reply;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        shape = m_shape;
        // Works on the copied shape, so a path segment affects this request alone. The recorded
        // path no longer has the segment, but the raw bytes do.
        applyPathShape(request.path, shape, m_port.load());
        // Recorded before any reply goes out, so a client that has its answer can rely on finding
        // the request listed.
        m_requests.push_back(request);
    }
    if (shape.silent) {
        waitForClose(connection);
        return;
    }
    if (!pause(shape.delayMs))
        return;
    // Worked out after the delay, so a config set in the meantime already counts.
    reply = answer(request);
    const std::string bytes = frame(reply, shape);
    // Drops cutEnd bytes from the end: 200 bytes with a cut of 5 send 195. The minimum keeps a cut
    // longer than the reply from wrapping around; nothing is sent then.
    send(connection, bytes.substr(0, bytes.size() - std::min(shape.cutEnd, bytes.size())), shape);
    if (shape.keepOpen)
        waitForClose(connection);
}

// Answers false when the server is stopping, which tells the caller to give up. The wait releases
// the mutex, so tests can go on changing and reading the server meanwhile.
bool FakeUpdateServer::pause(int milliseconds) {
    if (milliseconds <= 0)
        return !m_stopping;
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_stopped.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [&] { return m_stopping.load(); });
}

void FakeUpdateServer::send(Socket& connection, const std::string& bytes, const ReplyShape& shape) {
    if (shape.trickleMs <= 0) {
        connection.send(bytes.data(), int64_t(bytes.size()));
        return;
    }
    // Stops at the first byte the client no longer takes.
    for (size_t at = 0; at < bytes.size(); ++at) {
        // The first byte goes at once; each later one waits, so 100 bytes at 10 ms take about a
        // second.
        if (at != 0 && !pause(shape.trickleMs))
            return;
        if (connection.send(bytes.data() + at, 1) != 0)
            return;
    }
}

// Reads and throws away what arrives until the client closes, an error or time-out occurs, or stop
// shuts the connection down.
void FakeUpdateServer::waitForClose(Socket& connection) {
    connection.setReceiveTimeout(kHoldOpenMs);
    char piece[256];
    int64_t received = 1;
    while (received > 0 && connection.receiveSome(piece, sizeof piece, &received) == 0) {
    }
}

// Holds the mutex throughout, because devices, builds and poll counts must not change while a
// reply is put together. The helpers below rely on that lock.
FakeUpdateServer::Reply FakeUpdateServer::answer(const RecordedRequest& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Reply reply;
    // A missing field reads as empty, so it fails to match like a wrong value would.
    auto field = [&](const char* key) {
        const auto found = request.form.find(key);
        return found == request.form.end() ? std::string() : found->second;
    };
    auto findDevice = [&]() -> const FakeUpdateDevice* {
        // All three names must match exactly; the first matching entry is used.
        for (const FakeUpdateDevice& device : m_config.devices) {
            if (device.hardwareName == field("hardwareName") &&
                device.hardwareVersion == field("hardwareVersion") &&
                device.firmwareName == field("firmwareName"))
                return &device;
        }
        return nullptr;
    };
    auto findBuild = [&]() -> Build* {
        const auto found = m_builds.find(field("buildSessionIdentifier"));
        return found == m_builds.end() ? nullptr : &found->second;
    };

    if (request.method != "POST") {
        reply.status = 405;
        reply.statusMessage = "Only POST is served";
    } else if (request.path == "/getDeviceImageVersionList") {
        // An unknown device gets an empty list, as a server with nothing to offer would answer.
        if (const FakeUpdateDevice* device = findDevice()) {
            for (const std::string& version : device->versions)
                reply.body += (reply.body.empty() ? "" : ",") + version;
        }
    } else if (request.path == "/beginDeviceImageBuild") {
        const FakeUpdateDevice* device = findDevice();
        const std::string version = field("deviceImageVersion");
        if (device == nullptr ||
            std::find(device->versions.begin(), device->versions.end(), version) == device->versions.end()) {
            // A refusal leaves the body empty and gives its reason in the status message alone.
            reply.statusMessage = "Unknown device or image version";
        } else {
            const std::string id = newBuildId();
            // The build lives only as an entry with a poll count; nothing is produced until the
            // image is fetched.
            m_builds[id] = Build{version, 0};
            reply.body = id;
        }
    } else if (request.path == "/getDeviceImageBuildStatus") {
        if (Build* build = findBuild()) {
            // Progress is driven by polls, not time. With buildPolls 2, the first two polls report
            // 1/3 and 2/3 in progress and the third reports the result.
            ++build->polls;
            nlohmann::json status;
            if (build->polls <= m_config.buildPolls) {
                status["result"] = "InProgress";
                status["progress"] = float(build->polls) / float(m_config.buildPolls + 1);
                status["description"] = "Building " + build->version;
            } else {
                status["result"] = m_config.buildsFail ? "Failed" : "Succeeded";
                status["progress"] = 1.0;
                status["description"] = m_config.buildsFail ? "Build failed" : "Image ready";
            }
            reply.body = status.dump();
            reply.contentType = "application/json";
        } else {
            reply.statusMessage = "Unknown build session";
        }
    } else if (request.path == "/getDeviceImage") {
        // Uses the same limit as the status request, so even with buildPolls 0 the client must
        // poll once before it can fetch the image.
        const Build* build = findBuild();
        if (build == nullptr)
            reply.statusMessage = "Unknown build session";
        else if (build->polls <= m_config.buildPolls)
            reply.statusMessage = "Build not finished";
        else if (m_config.buildsFail)
            reply.statusMessage = "Build failed";
        else {
            const Bytes image = imageLocked(build->version);
            reply.body.assign(image.begin(), image.end());
            reply.contentType = "application/octet-stream";
        }
    } else {
        reply.status = 404;
        // An unknown path gets a plain 404 without the status message header, unless the shape
        // adds one.
        reply.statusMessage.reset();
        reply.body = "Not Found";
    }
    return reply;
}

// Turns the reply into the bytes to send. Values set in the shape take precedence over the reply's
// own, which lets a test send headers that disagree with the body.
std::string FakeUpdateServer::frame(const Reply& reply, const ReplyShape& shape) const {
    auto name = [&](const char* text) { return shape.lowerCaseNames ? lowerCase(text) : std::string(text); };
    const int status = shape.status.value_or(reply.status);
    // Compression also applies to a body given by the shape, and comes first, so length and chunks
    // below count the compressed bytes.
    const std::string body =
        shape.gzipBody ? gzipStored(shape.body.value_or(reply.body)) : shape.body.value_or(reply.body);
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    out += name("Content-Type") + ": " + reply.contentType + "\r\n";
    const std::optional<std::string> message =
        shape.statusMessage ? shape.statusMessage : reply.statusMessage;
    if (message && !shape.omitStatusMessage)
        out += "status_msg: " + *message + "\r\n";
    // Any other framing sends neither header, so the client can tell the end of the body only by
    // the closing connection.
    if (shape.framing == ReplyShape::Framing::ContentLength)
        out += name("Content-Length") + ": " + shape.contentLength.value_or(std::to_string(body.size())) +
               "\r\n";
    else if (shape.framing == ReplyShape::Framing::Chunked)
        out += name("Transfer-Encoding") + ": chunked\r\n";
    if (shape.gzipBody)
        out += name("Content-Encoding") + ": gzip\r\n";
    for (const std::string& line : shape.extraHeaderLines)
        out += line + "\r\n";
    out += "\r\n";
    if (shape.framing == ReplyShape::Framing::Chunked) {
        // At least 1, or a chunk size of 0 would never advance the loop.
        const size_t step = std::max<size_t>(shape.chunkBytes, 1);
        for (size_t at = 0; at < body.size(); at += step) {
            const std::string chunk = body.substr(at, step);
            // A body of 10 bytes in chunks of 4 announces 4, 4 and 2. The shape can replace the
            // first size only, while the chunk's data stays the same.
            out += (at == 0 && shape.firstChunkSize ? *shape.firstChunkSize : hex(chunk.size())) +
                   shape.chunkExtension + "\r\n";
            out += chunk + "\r\n";
        }
        // The zero chunk ends the body; for an empty body it is the only one.
        out += "0\r\n\r\n";
    } else {
        out += body;
    }
    return out + shape.afterBody;
}

std::string FakeUpdateServer::newBuildId() {
    // Unique within the server and unlike any earlier run's: a counter mixed with the start time.
    static const uint64_t started = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    // The multiplication spreads the small counter over all 64 bits, so consecutive ids differ in
    // their leading groups too.
    const uint64_t a = started ^ (m_nextBuild * 0x9E3779B97F4A7C15ull);
    // The plain counter fills the last groups. The increment relies on the mutex that answer
    // holds.
    const uint64_t b = m_nextBuild++;
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", unsigned(a >> 32),
                  unsigned(a >> 16) & 0xFFFFu, unsigned(a) & 0xFFFFu, unsigned(b >> 48) & 0xFFFFu,
                  (unsigned long long)(b & 0xFFFFFFFFFFFFull));
    std::string id = text;
    // The text has 36 characters: a length of 40 appends four letters, a length of 8 keeps the
    // first group.
    if (m_config.buildIdLength < id.size())
        id.resize(m_config.buildIdLength);
    else
        id.append(m_config.buildIdLength - id.size(), 'a');
    return id;
}

} // namespace Ondrix::TestSupport
