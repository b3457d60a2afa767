/*
 * Reads each identity value as a node property through one helper that turns both an error result
 * and an exception into an empty text. The getters with a fallback rely on this: they test only
 * for empty, so a failed property and a blank one lead alike to the next name.
 */
#include "DeviceIdMdn7.h"

using Ondrix::DeviceNetwork::NodeHandle;

std::string DeviceIdMdn7::read(NodeHandle node, const char* key) {
    try {
        std::string value;
        const std::string name = key;
        // A nonzero result drops whatever the call may have put into value.
        if (m_network->nodeGetStringProperty(node, Ondrix::InterfaceContract::toArrayIn(name),
                                             Ondrix::InterfaceContract::stringOut(value)) != 0)
            return {};
        return value;
    } catch (...) {
        return {};
    }
}

std::string DeviceIdMdn7::getSerialNumber(NodeHandle node) {
    return read(node, "sys/HardwareSerialNumber");
}

std::string DeviceIdMdn7::getHardwareName(NodeHandle node) {
    return read(node, "sys/HardwareName");
}

std::string DeviceIdMdn7::getHardwareVersion(NodeHandle node) {
    return read(node, "sys/HardwareVersion");
}

std::string DeviceIdMdn7::getFirmwareName(NodeHandle node) {
    std::string name = read(node, "sys/FirmwareName");
    return name.empty() ? read(node, "sys/SoftwareName") : name;
}

std::string DeviceIdMdn7::getFirmwareVersion(NodeHandle node) {
    std::string version = read(node, "sys/FirmwareVersion");
    return version.empty() ? read(node, "sys/SoftwareVersion") : version;
}

// Up to three properties are tried in turn: image version, firmware version, software version.
std::string DeviceIdMdn7::getImageVersion(NodeHandle node) {
    std::string version = read(node, "sys/ImageVersion");
    return version.empty() ? getFirmwareVersion(node) : version;
}
