/*
 * Talks to the update server: each operation posts a form to its own path and turns the reply body
 * into a typed answer. All of them go through sendRequest, which lets a body out only after the
 * HTTP status, the status_msg header and the content coding have passed. A build is started first,
 * and the identifier it returns is what the status and image requests are made with. Nothing about
 * a build is kept here, so the caller has to hold on to that identifier.
 */
#include "Connection.h"

#include "UpdateClientError.h"

#include <nlohmann/json.hpp>

namespace Ondrix::UpdateClient {

namespace {

// Each error carries one of these as the place it was raised. They are plain literals, so renaming
// a method means changing its text here as well.
constexpr const char* kConnectionFunction = "Ondrix::UpdateClient::Connection::Connection";
constexpr const char* kSendRequestFunction = "Ondrix::UpdateClient::Connection::sendRequest";
constexpr const char* kJudgeFunction = "Ondrix::UpdateClient::Connection::isOperationSuccessful";
constexpr const char* kBeginBuildFunction = "Ondrix::UpdateClient::Connection::beginDeviceImageBuild";
constexpr const char* kBuildStatusFunction = "Ondrix::UpdateClient::Connection::getDeviceImageBuildStatus";

std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// Only emptiness is refused here; a malformed URL shows up when the first request is made.
Connection::Connection(std::string url, HttpLimits limits) : m_url(std::move(url)), m_limits(limits) {
    if (m_url.empty())
        raiseUpdateClientError(kConnectionFunction, "Update Server error: empty URL");
}

std::vector<std::string> Connection::getDeviceImageVersionList(const std::string& hardwareName,
                                                               const std::string& hardwareVersion,
                                                               const std::string& firmwareName,
                                                               const std::string& serialNumber) {
    const FormParameters form{{"hardwareName", hardwareName},
                              {"hardwareVersion", hardwareVersion},
                              {"firmwareName", firmwareName},
                              {"serialNumber", serialNumber}};
    return parseVersionList(sendRequest("/getDeviceImageVersionList", form, m_limits.maxReplyBodyBytes));
}

std::string Connection::beginDeviceImageBuild(const std::string& hardwareName,
                                              const std::string& hardwareVersion,
                                              const std::string& firmwareName,
                                              const std::string& deviceImageVersion,
                                              const std::string& serialNumber) {
    const FormParameters form{{"hardwareName", hardwareName},
                              {"hardwareVersion", hardwareVersion},
                              {"firmwareName", firmwareName},
                              {"deviceImageVersion", deviceImageVersion},
                              {"serialNumber", serialNumber}};
    // The identifier is checked at once, so a reply of another shape fails here and not in a later
    // status or image request.
    return checkBuildSessionIdentifier(
        sendRequest("/beginDeviceImageBuild", form, m_limits.maxReplyBodyBytes));
}

BuildStatusReply Connection::getDeviceImageBuildStatus(const std::string& buildSessionIdentifier) {
    const FormParameters form{{"buildSessionIdentifier", buildSessionIdentifier}};
    return parseBuildStatus(sendRequest("/getDeviceImageBuildStatus", form, m_limits.maxReplyBodyBytes));
}

std::vector<uint8_t> Connection::getDeviceImage(const std::string& buildSessionIdentifier) {
    const FormParameters form{{"buildSessionIdentifier", buildSessionIdentifier}};
    // The image has a body limit of its own, apart from the one the text replies share, and its
    // bytes are returned without being interpreted.
    return sendRequest("/getDeviceImage", form, m_limits.maxImageBodyBytes);
}

std::vector<uint8_t> Connection::sendRequest(const std::string& path, const FormParameters& form,
                                             size_t maxBodyBytes) {
    HttpResponse response;
    try {
        // The path brings its own leading slash, so the two strings are joined as they are. A new
        // request object is made for every call.
        HttpRequest request(m_url + path, m_limits);
        response =
            request.send("POST", form, {"Content-Type: application/x-www-form-urlencoded"}, maxBodyBytes);
    } catch (const std::exception& error) {
        // Failures to build the request and failures to send it both end up here, so callers see
        // one kind of error with the cause kept in its text.
        raiseUpdateClientError(kSendRequestFunction, std::string("Send request error: ") + error.what());
    }
    // The status is judged before the headers, so a 500 reply is reported as an HTTP error even if
    // it also carries a status_msg line.
    if (response.status != 200)
        raiseUpdateClientError(kSendRequestFunction, "HTTP error: " + std::to_string(response.status));
    if (!isOperationSuccessful(response.headerLines))
        raiseUpdateClientError(kSendRequestFunction, "Update Server returned bad response.");
    // The request asks for no content coding, so a coded body (a server that compresses anyway)
    // cannot be read as the operation's answer.
    if (!response.contentCodings.empty()) {
        // Joined for the message only: codings gzip and br read as "gzip, br".
        std::string codings;
        for (const std::string& coding : response.contentCodings)
            codings += (codings.empty() ? "" : ", ") + coding;
        raiseUpdateClientError(kSendRequestFunction, "Update Server returned the reply in content coding " +
                                                         codings + ", which the client does not accept.");
    }
    // The move is needed: a member of a local object is not moved implicitly on return, and an
    // image body would be copied whole.
    return std::move(response.body);
}

// The first line containing status_msg decides. An exact "status_msg: success" gives true, and
// another value raises an error quoting the line. False means that no such line came, which
// sendRequest reports as a bad response. The comparison is exact, so a different letter case or
// extra spacing counts as an error.
bool Connection::isOperationSuccessful(const std::vector<std::string>& headerLines) {
    for (const std::string& line : headerLines) {
        if (line.find("status_msg") == std::string::npos)
            continue;
        if (line == "status_msg: success")
            return true;
        raiseUpdateClientError(kJudgeFunction, "Update Server error: " + line);
    }
    return false;
}

std::vector<std::string> Connection::parseVersionList(const std::vector<uint8_t>& body) {
    const std::string all = text(body);
    std::vector<std::string> versions;
    size_t at = 0;
    // For "1.0,1.1" the first pass takes 0 to 3 and moves to 4; the second finds no comma, takes 4
    // to 7 and moves to 8, past the end, which stops the loop. "1.0,,1.1" yields only "1.0", and
    // an empty body yields an empty list.
    while (at < all.size()) {
        const size_t comma = all.find(',', at);
        const size_t stop = comma == std::string::npos ? all.size() : comma;
        if (stop == at)
            break; // an empty piece ends the list
        versions.push_back(all.substr(at, stop - at));
        at = stop + 1;
    }
    return versions;
}

std::string Connection::checkBuildSessionIdentifier(const std::vector<uint8_t>& body) {
    std::string id = text(body);
    // 36 characters are 32 hex digits and 4 dashes in the usual 8-4-4-4-12 grouping. Braces or a
    // trailing newline change the length and are refused.
    bool valid = id.size() == 36;
    for (size_t i = 0; valid && i < id.size(); ++i) {
        // Indexes of the dashes, counted from 0: 8 digits come before the first, then groups of 4
        // between them. A dash anywhere else is refused.
        const bool dashAllowed = i == 8 || i == 13 || i == 18 || i == 23;
        valid = isHexDigit(id[i]) || (dashAllowed && id[i] == '-');
    }
    if (!valid)
        raiseUpdateClientError(kBeginBuildFunction, "Build Session Identifier is not GUID.");
    return id;
}

BuildStatusReply Connection::parseBuildStatus(const std::vector<uint8_t>& body) {
    // A body that is not JSON leaves as the parser's own exception, not as an update client error;
    // so does a field below whose type does not match.
    const nlohmann::json document = nlohmann::json::parse(body.begin(), body.end());
    if (!document.is_object() || !document.contains("result"))
        raiseUpdateClientError(kBuildStatusFunction, "Update Server doesn't return build result.");
    BuildStatusReply reply;
    // The names are matched exactly, and an unknown one is an error, so a new server state needs a
    // branch here before clients can poll through it.
    const std::string result = document.at("result").get<std::string>();
    if (result == "InProgress")
        reply.status.result = DeviceImageBuildResult::InProgress;
    else if (result == "Failed")
        reply.status.result = DeviceImageBuildResult::Failed;
    else if (result == "Succeeded")
        reply.status.result = DeviceImageBuildResult::Succeeded;
    else
        raiseUpdateClientError(kBuildStatusFunction, "Unknown build result: " + result);
    const auto progress = document.find("progress");
    // Progress is optional. A number outside 0 to 1, such as 1.5, is dropped without an error and
    // the reply keeps its initial progress.
    if (progress != document.end()) {
        const float value = progress->get<float>();
        if (value >= 0.0f && value <= 1.0f)
            reply.status.progress = value;
    }
    // Optional too, and read for every result, not just for a failed build.
    const auto description = document.find("description");
    if (description != document.end())
        reply.description = description->get<std::string>();
    return reply;
}

} // namespace Ondrix::UpdateClient
