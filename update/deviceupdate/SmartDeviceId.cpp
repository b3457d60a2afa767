/*
 * Answers each identity question by passing it to a list of readers until one returns a non-empty
 * string. The public getters differ only in the member function they give to first, which does the
 * walking. Nothing is remembered between calls, so each question starts again at the front of the
 * list.
 */
#include "SmartDeviceId.h"

#include "DeviceIdMdn5.h"
#include "DeviceIdMdn6.h"
#include "DeviceIdMdn7.h"

using Ondrix::DeviceNetwork::NodeHandle;

// The network is copied, not moved: argument evaluation order is not fixed, so a move could empty
// it before the readers are built.
SmartDeviceId::SmartDeviceId(Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::INetwork> network,
                             IdentityReadLimits limits)
    : SmartDeviceId(network,
                    {std::make_shared<DeviceIdMdn7>(network), std::make_shared<DeviceIdMdn6>(network, limits),
                     std::make_shared<DeviceIdMdn5>(network, limits)}) {}

SmartDeviceId::SmartDeviceId(Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::INetwork> network,
                             std::vector<std::shared_ptr<DeviceId>> readers)
    : DeviceId(std::move(network)), m_readers(std::move(readers)) {}

// The member pointer still dispatches virtually, so each reader's override runs. An empty string
// means "not known here"; an exception is not caught and ends the search.
std::string SmartDeviceId::first(std::string (DeviceId::*read)(NodeHandle), NodeHandle node) {
    for (const std::shared_ptr<DeviceId>& reader : m_readers) {
        std::string value = ((*reader).*read)(node);
        if (!value.empty())
            return value;
    }
    return {};
}

std::string SmartDeviceId::getSerialNumber(NodeHandle node) {
    return first(&DeviceId::getSerialNumber, node);
}

std::string SmartDeviceId::getHardwareName(NodeHandle node) {
    return first(&DeviceId::getHardwareName, node);
}

std::string SmartDeviceId::getHardwareVersion(NodeHandle node) {
    return first(&DeviceId::getHardwareVersion, node);
}

std::string SmartDeviceId::getFirmwareName(NodeHandle node) {
    return first(&DeviceId::getFirmwareName, node);
}

std::string SmartDeviceId::getFirmwareVersion(NodeHandle node) {
    return first(&DeviceId::getFirmwareVersion, node);
}

std::string SmartDeviceId::getImageVersion(NodeHandle node) {
    return first(&DeviceId::getImageVersion, node);
}
