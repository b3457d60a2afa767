// One conversation with the update server for one interface call: builds the operation's request,
// judges the reply and turns its body into the operation's result.
#pragma once

#include "FormEncoding.h"
#include "HttpRequest.h"

#include <Ondrix/UpdateClient/IDeviceImageBuildSession.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ondrix::UpdateClient {

struct BuildStatusReply {
    DeviceImageBuildStatus status{DeviceImageBuildResult::InProgress, 0.0f};
    std::string description;
};

class Connection {
public:
    // Fails with "Update Server error: empty URL" for an empty address.
    explicit Connection(std::string url, HttpLimits limits = {});

    std::vector<std::string> getDeviceImageVersionList(const std::string& hardwareName,
                                                       const std::string& hardwareVersion,
                                                       const std::string& firmwareName,
                                                       const std::string& serialNumber);
    std::string beginDeviceImageBuild(const std::string& hardwareName, const std::string& hardwareVersion,
                                      const std::string& firmwareName, const std::string& deviceImageVersion,
                                      const std::string& serialNumber);
    BuildStatusReply getDeviceImageBuildStatus(const std::string& buildSessionIdentifier);
    std::vector<uint8_t> getDeviceImage(const std::string& buildSessionIdentifier);

    // One POST with the form, the reply's status and "status_msg" judged; answers the body, which
    // may hold at most maxBodyBytes.
    std::vector<uint8_t> sendRequest(const std::string& path, const FormParameters& form,
                                     size_t maxBodyBytes);

    // True for a first "status_msg" line that reads exactly "status_msg: success", false when
    // there is none; any other such line fails with "Update Server error: " and the line.
    static bool isOperationSuccessful(const std::vector<std::string>& headerLines);

    // The reply bodies.
    static std::vector<std::string> parseVersionList(const std::vector<uint8_t>& body);
    static std::string checkBuildSessionIdentifier(const std::vector<uint8_t>& body);
    static BuildStatusReply parseBuildStatus(const std::vector<uint8_t>& body);

private:
    std::string m_url;
    HttpLimits m_limits;
};

} // namespace Ondrix::UpdateClient
