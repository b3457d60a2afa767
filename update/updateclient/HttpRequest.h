// A one-shot HTTP/1.1 client: one object, one TCP connection, one request and its reply.
#pragma once

#include "FormEncoding.h"
#include "HttpResponseReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Ondrix::UpdateClient {

// Bounds of one exchange. The calls block the caller (the program's GUI thread among them), so a
// server that stops answering, trickles, or announces more than it may send must not hold it.
struct HttpLimits {
    static constexpr int32_t kDefaultConnectTimeoutMs = 5000;
    // Each send and each receive on its own.
    static constexpr int32_t kDefaultTransferTimeoutMs = 30000;
    // The whole exchange, a download of the largest image included.
    static constexpr int32_t kDefaultRequestDeadlineMs = 180000;
    static constexpr size_t kMaxHeaderBytes = 64 * 1024;
    static constexpr size_t kMaxImageBodyBytes = 64 * 1024 * 1024;
    static constexpr size_t kMaxReplyBodyBytes = 1024 * 1024;

    int32_t connectTimeoutMs = kDefaultConnectTimeoutMs;
    int32_t transferTimeoutMs = kDefaultTransferTimeoutMs;
    int32_t requestDeadlineMs = kDefaultRequestDeadlineMs;
    size_t maxHeaderBytes = kMaxHeaderBytes;
    size_t maxImageBodyBytes = kMaxImageBodyBytes; // a device image
    size_t maxReplyBodyBytes = kMaxReplyBodyBytes; // every other reply
};

class HttpRequest {
public:
    // Splits the address (see splitServerAddress).
    explicit HttpRequest(const std::string& address, HttpLimits limits = {});

    // Sends "<method> <path> HTTP/1.1" with the extra header lines, Host and Content-Length, then
    // reads the reply, whose body may hold at most maxBodyBytes. Throws std::runtime_error with the
    // failing step's text; a bound that runs out fails like a read.
    HttpResponse send(const std::string& method, const std::vector<uint8_t>& body,
                      const std::vector<std::string>& extraHeaderLines, size_t maxBodyBytes);
    HttpResponse send(const std::string& method, const FormParameters& form,
                      const std::vector<std::string>& extraHeaderLines, size_t maxBodyBytes);

    const std::string& scheme() const { return m_scheme; }
    const std::string& host() const { return m_host; }
    const std::string& port() const { return m_port; }
    const std::string& path() const { return m_path; }

private:
    // Sockets need no start-up on this platform; the flag stays for the shutdown it would pair with.
    bool m_started = false;
    std::string m_scheme;
    std::string m_host;
    std::string m_port;
    std::string m_path;
    HttpLimits m_limits;
};

} // namespace Ondrix::UpdateClient
