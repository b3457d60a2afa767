/*
 * Performs one blocking HTTP exchange over a new IPv4 TCP connection. The constructor only splits
 * the address; send resolves the host, connects, writes the whole request and then feeds received
 * pieces to an HttpResponseReader until that reports a complete reply. One deadline, set when send
 * starts, runs through these steps and shortens the separate connect and transfer time-outs as it
 * comes nearer. Failures leave send as exceptions, so a returned response is a complete one,
 * whatever its status.
 */
#include "HttpRequest.h"

#include "ServerAddress.h"

#include <Network/IPAddress.h>
#include <Network/Socket.h>
#include <Network/SocketError.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>

namespace Ondrix::UpdateClient {

using namespace OndrixFramework::Network;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kReadPieceBytes = 4096;

struct ResolvedAddress {
    IPAddress address;
    int32_t port = 0;
};

ResolvedAddress resolve(const std::string& host, const std::string& port) {
    addrinfo hints{};
    // Limiting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int code = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (code != 0 || found == nullptr) {
        const std::string reason = code != 0 ? ::gai_strerror(code) : "no address";
        throw std::runtime_error("Failed to get address info of " + host + ": " + reason);
    }
    // Frees the whole result list on every way out; only its first address is used.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    const auto* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // The port is stored in network byte order and is turned to host order here; the address is
    // passed on as stored.
    return {IPAddress::fromIPv4(first->sin_addr.s_addr), ntohs(first->sin_port)};
}

// Milliseconds left until the deadline, at least 1 so that a socket time-out of 0 (none) is never set.
int32_t millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int32_t>(std::max<int64_t>(left, 1));
}

} // namespace

HttpRequest::HttpRequest(const std::string& address, HttpLimits limits) : m_limits(limits) {
    m_started = true;
    ServerAddress parts = splitServerAddress(address);
    m_scheme = std::move(parts.scheme);
    m_host = std::move(parts.host);
    m_port = std::move(parts.port);
    m_path = std::move(parts.path);
}

HttpResponse HttpRequest::send(const std::string& method, const FormParameters& form,
                               const std::vector<std::string>& extraHeaderLines, size_t maxBodyBytes) {
    // No Content-Type is added for the form; a caller that needs one passes it in
    // extraHeaderLines.
    const std::string body = encodeForm(form);
    return send(method, std::vector<uint8_t>(body.begin(), body.end()), extraHeaderLines, maxBodyBytes);
}

HttpResponse HttpRequest::send(const std::string& method, const std::vector<uint8_t>& body,
                               const std::vector<std::string>& extraHeaderLines, size_t maxBodyBytes) {
    // The scheme is judged here and not in the constructor, so an address with another scheme can
    // still be split and its parts read.
    if (m_scheme != "http")
        throw std::runtime_error("Only HTTP scheme is supported");
    // Taken before the lookup, so time spent resolving the name leaves less for the later steps.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_limits.requestDeadlineMs);
    const std::string peer = m_host + ":" + m_port;

    const ResolvedAddress target = resolve(m_host, m_port);
    Socket socket(IPAddress::kInterNetwork, Socket::kStream, Socket::kTcp);
    if (!socket.connect(target.address, target.port,
                        std::min(m_limits.connectTimeoutMs, millisecondsLeft(deadline))))
        throw std::runtime_error("Failed to connect to " + peer);

    // Extra lines must come without a line break, since one is appended to each. The empty line
    // after Content-Length ends the header, and the length is sent even when the body is empty.
    std::string request = method + " " + m_path + " HTTP/1.1\r\n";
    for (const std::string& line : extraHeaderLines)
        request += line + "\r\n";
    request += "Host: " + m_host + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request.append(body.begin(), body.end());
    socket.setSendTimeout(std::min(m_limits.transferTimeoutMs, millisecondsLeft(deadline)));
    if (socket.send(request.data(), int64_t(request.size())) != 0)
        throw std::runtime_error("Failed to send data to " + peer);

    HttpResponseReader reader(m_limits.maxHeaderBytes, maxBodyBytes);
    uint8_t piece[kReadPieceBytes];
    while (!reader.complete()) {
        const int32_t left = millisecondsLeft(deadline);
        // millisecondsLeft never goes below 1, so expiry has to be read from the clock; otherwise
        // a server sending a byte now and then could keep the loop running past the deadline.
        if (Clock::now() >= deadline)
            throw std::runtime_error("Failed to read data from " + peer + ": no whole reply within " +
                                     std::to_string(m_limits.requestDeadlineMs) + " ms");
        // With a transfer time-out of 30000 ms and 12000 ms left, this receive waits at most 12000
        // ms.
        const int32_t wait = std::min(m_limits.transferTimeoutMs, left);
        socket.setReceiveTimeout(wait);
        int64_t received = 0;
        const int32_t code = socket.receiveSome(piece, sizeof piece, &received);
        if (code == SocketError::kTimedOut)
            throw std::runtime_error("Failed to read data from " + peer + ": nothing received within " +
                                     std::to_string(wait) + " ms");
        if (code != 0)
            throw std::runtime_error("Failed to read data from " + peer);
        // Zero bytes without an error means the server closed the connection. The reader decides
        // whether that ends the body or cuts the reply short, in which case close throws.
        if (received == 0) {
            reader.close();
            break;
        }
        reader.feed(piece, size_t(received));
    }
    socket.close();
    // Moved out of the reader, so a large body is not copied.
    return std::move(reader.response());
}

} // namespace Ondrix::UpdateClient
