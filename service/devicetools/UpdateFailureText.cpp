/*
 * Turns the update client's failure text into one plain sentence for the user. The library's text
 * is first reduced by failureMessage, then searched for known phrases in a fixed order, and the
 * first match decides the sentence. The server's address supplies the host and port that many of
 * the sentences name. A text that matches nothing still gets a general sentence, so the result is
 * never empty.
 */
#include "devicetools/UpdateFailureText.h"

#include "Failure/FailureText.h"

#include <cstdlib>

namespace OndrixService {

namespace {

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The number after "HTTP error: ", or 0.
int httpStatusIn(const std::string& message) {
    static const std::string marker = "HTTP error: ";
    const size_t at = message.find(marker);
    // atoi stops at the first character that is no digit, so "HTTP error: 404 Not Found" gives
    // 404; a marker without a number after it gives 0, the same as no marker.
    return at == std::string::npos ? 0 : std::atoi(message.c_str() + at + marker.size());
}

// What follows "status_msg: " up to the line's end.
std::string serverMessageIn(const std::string& message) {
    static const std::string marker = "status_msg: ";
    const size_t at = message.find(marker);
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + marker.size();
    // Without a line break find returns npos, and the huge count left after the subtraction makes
    // substr run to the end of the text.
    return message.substr(start, message.find('\n', start) - start);
}

} // namespace

std::string updateServerPeer(const std::string& address) {
    std::string rest = address;
    const size_t scheme = rest.find("://");
    if (scheme != std::string::npos)
        rest.erase(0, scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/#"));
    if (rest.find(':') == std::string::npos)
        rest += ":80";
    return rest;
}

std::string describeUpdateServerFailure(const std::string& request, const std::string& address,
                                        const std::string& libraryText) {
    const std::string message(OndrixFramework::failureMessage(libraryText));
    const std::string peer = updateServerPeer(address);
    // updateServerPeer leaves a colon in every result, so rfind finds one here.
    const std::string host = peer.substr(0, peer.rfind(':'));
    if (contains(message, "empty URL"))
        return "No update server is chosen: choose one on the developers page";
    if (contains(message, "Only HTTP scheme"))
        return "The update server address " + address + " is not an http:// address";
    if (contains(message, "Failed to get address info"))
        return "The update server " + host + " could not be found";
    if (contains(message, "Failed to connect"))
        return "The update server " + peer + " refused the connection";
    if (contains(message, "Failed to send data"))
        return "The update server " + peer + " did not take the request for " + request;
    if (contains(message, "no whole reply within") || contains(message, "nothing received within"))
        return "The update server " + peer + " did not answer in time for " + request;
    if (contains(message, "Failed to read data") || contains(message, "Connection closed before"))
        return "The update server " + peer + " broke off its answer for " + request;
    if (contains(message, "exceeds"))
        return "The update server " + peer + " sent an answer too large for " + request;
    // A status of 0 means none was found and falls through to the server's own message.
    if (const int status = httpStatusIn(message)) {
        const std::string text = "The update server answered " + std::to_string(status) + " for " + request;
        return status >= 300 && status < 400 ? text + " (a redirect, which is not followed)" : text;
    }
    const std::string refusal = serverMessageIn(message);
    if (!refusal.empty())
        return "The update server refused " + request + ": " + refusal;
    if (contains(message, "content coding"))
        return "The update server " + peer + " sent a compressed answer for " + request +
               ", which is not read";
    return "The update server " + peer + " gave no usable answer for " + request;
}

} // namespace OndrixService
