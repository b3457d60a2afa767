/*
 * Turns each call on the server object into one request over a Connection made for that call, and
 * hands the answer out as an interface object. Both operations keep the same order: the out
 * pointer is checked, the texts are converted, the request runs, and its result is wrapped and
 * handed out. The address and limits are the only state they share, and neither operation changes
 * them.
 */
#include "UpdateServer.h"

#include "Connection.h"
#include "ConstStringArray.h"
#include "FirmwareBuildSession.h"

namespace Ondrix::UpdateClient {

using InterfaceContract::toString;

UpdateServer::UpdateServer(std::string url, HttpLimits limits) : m_url(std::move(url)), m_limits(limits) {}

void UpdateServer::getDeviceImageVersionList(InterfaceContract::ArrayIn<char> hardwareName,
                                             InterfaceContract::ArrayIn<char> hardwareVersion,
                                             InterfaceContract::ArrayIn<char> firmwareName,
                                             InterfaceContract::ArrayIn<char> serialNumber,
                                             IConstStringArray** versions) {
    // Checked ahead of the request, so that the server is not asked for a list that has nowhere to
    // go.
    InterfaceContract::requireOutPointer(versions);
    auto list = Connection(m_url, m_limits)
                    .getDeviceImageVersionList(toString(hardwareName), toString(hardwareVersion),
                                               toString(firmwareName), toString(serialNumber));
    InterfaceContract::handOut(versions,
                               (new ConstStringArray(std::move(list)))->asInterface<IConstStringArray>());
}

void UpdateServer::beginDeviceImageBuild(InterfaceContract::ArrayIn<char> hardwareName,
                                         InterfaceContract::ArrayIn<char> hardwareVersion,
                                         InterfaceContract::ArrayIn<char> firmwareName,
                                         InterfaceContract::ArrayIn<char> deviceImageVersion,
                                         InterfaceContract::ArrayIn<char> serialNumber,
                                         IDeviceImageBuildSession** session) {
    InterfaceContract::requireOutPointer(session);
    // The Connection is a temporary that ends with this statement, so the id is what remains of
    // the exchange.
    auto id =
        Connection(m_url, m_limits)
            .beginDeviceImageBuild(toString(hardwareName), toString(hardwareVersion), toString(firmwareName),
                                   toString(deviceImageVersion), toString(serialNumber));
    // Reached only once the request has returned an id; if it throws, no session object is made.
    auto* made = new FirmwareBuildSession(std::move(id), m_url, m_limits);
    InterfaceContract::handOut(session, made->asInterface<IDeviceImageBuildSession>());
}

} // namespace Ondrix::UpdateClient
