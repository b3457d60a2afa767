// One update server, by the address exactly as the caller gave it. Nothing is checked or opened
// until a request needs the server.
#pragma once

#include "HttpRequest.h"

#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/UpdateClient/IUpdateServer.h>

#include <string>

namespace Ondrix::UpdateClient {

// IUpdateServer is not a base class here: callers reach it through m_serverEntry, which is tied to
// this object.
class UpdateServer : public InterfaceContract::InterfacedObject {
public:
    // Without limits given, a value-initialised HttpLimits applies to the requests made through
    // this object.
    explicit UpdateServer(std::string url, HttpLimits limits = {});

    void getDeviceImageVersionList(InterfaceContract::ArrayIn<char> hardwareName,
                                   InterfaceContract::ArrayIn<char> hardwareVersion,
                                   InterfaceContract::ArrayIn<char> firmwareName,
                                   InterfaceContract::ArrayIn<char> serialNumber,
                                   IConstStringArray** versions);
    void beginDeviceImageBuild(InterfaceContract::ArrayIn<char> hardwareName,
                               InterfaceContract::ArrayIn<char> hardwareVersion,
                               InterfaceContract::ArrayIn<char> firmwareName,
                               InterfaceContract::ArrayIn<char> deviceImageVersion,
                               InterfaceContract::ArrayIn<char> serialNumber,
                               IDeviceImageBuildSession** session);

    // Declared ahead of the fields below and therefore constructed before them: while it is being
    // built from this, m_url and m_limits do not exist yet and must not be read through the
    // pointer.
    InterfaceContract::Details::InterfaceEntry<IUpdateServer, UpdateServer> m_serverEntry{this};

private:
    // Both fields are const, so every request of one object uses the same address and limits, and
    // the object cannot be assigned to.
    const std::string m_url;
    const HttpLimits m_limits;
};

} // namespace Ondrix::UpdateClient
