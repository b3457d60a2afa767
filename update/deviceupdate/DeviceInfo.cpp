/*
 * Collects a node's identity by asking the given reader for the six values one after another.
 * Nothing is caught, so an exception from any getter means no identity is returned at all.
 */
#include "DeviceInfo.h"

#include "DeviceId.h"

namespace Ondrix::DeviceUpdate {

DeviceIdentity readDeviceIdentity(DeviceId& reader, DeviceNetwork::NodeHandle node) {
    DeviceIdentity identity;
    identity.serialNumber = reader.getSerialNumber(node);
    identity.hardwareName = reader.getHardwareName(node);
    identity.hardwareVersion = reader.getHardwareVersion(node);
    identity.firmwareName = reader.getFirmwareName(node);
    identity.firmwareVersion = reader.getFirmwareVersion(node);
    identity.imageVersion = reader.getImageVersion(node);
    return identity;
}

} // namespace Ondrix::DeviceUpdate
