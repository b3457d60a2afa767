/*
 * Answers each question about one build with a fresh Connection, made from the stored address and
 * limits and asked about the stored build identifier. No reply is kept between calls, so two
 * status calls may give different results.
 */
#include "FirmwareBuildSession.h"

#include "Connection.h"

namespace Ondrix::UpdateClient {

FirmwareBuildSession::FirmwareBuildSession(std::string buildSessionId, std::string url, HttpLimits limits)
    : m_buildSessionId(std::move(buildSessionId)), m_url(std::move(url)), m_limits(limits) {}

void FirmwareBuildSession::getStatus(InterfaceContract::ArrayOut<char> description,
                                     DeviceImageBuildStatus* status) {
    // Checked before the request, so a null status costs no exchange with the server.
    if (status == nullptr)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null status");
    const BuildStatusReply reply = Connection(m_url, m_limits).getDeviceImageBuildStatus(m_buildSessionId);
    // The description first: its sink may fail, and then the status must stay as it was too.
    InterfaceContract::writeOut(description, reply.description);
    *status = reply.status;
}

void FirmwareBuildSession::getDeviceImage(InterfaceContract::ArrayOut<uint8_t> image) {
    InterfaceContract::writeOut(image, Connection(m_url, m_limits).getDeviceImage(m_buildSessionId));
}

} // namespace Ondrix::UpdateClient
