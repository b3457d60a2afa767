// One image build on the server, named by the identifier the server gave. It keeps its own copy
// of the address, so it outlives the server object that began it; releasing it tells the server
// nothing.
#pragma once

#include "HttpRequest.h"

#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/UpdateClient/IDeviceImageBuildSession.h>

#include <string>

namespace Ondrix::UpdateClient {

class FirmwareBuildSession : public InterfaceContract::InterfacedObject {
public:
    FirmwareBuildSession(std::string buildSessionId, std::string url, HttpLimits limits = {});

    // A new request each time; on failure neither output is touched.
    void getStatus(InterfaceContract::ArrayOut<char> description, DeviceImageBuildStatus* status);
    void getDeviceImage(InterfaceContract::ArrayOut<uint8_t> image);

    const std::string& buildSessionId() const { return m_buildSessionId; }

    InterfaceContract::Details::InterfaceEntry<IDeviceImageBuildSession, FirmwareBuildSession> m_sessionEntry{
        this};

private:
    const std::string m_buildSessionId;
    const std::string m_url;
    const HttpLimits m_limits;
};

} // namespace Ondrix::UpdateClient
