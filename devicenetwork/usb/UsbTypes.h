#pragma once
// What the USB layer tells about an opened device: its interfaces and their bulk endpoints.

#include <cstdint>
#include <vector>

namespace OndrixUsbLibrary {

// Endpoint key: endpoint number x 16 + direction (1 = in, device to host; 0 = out).
enum : uint8_t { kDirectionOut = 0, kDirectionIn = 1 };

constexpr uint8_t makeEndpointKey(uint8_t number, uint8_t direction) {
    return static_cast<uint8_t>(direction | (number << 4));
}
constexpr bool isInEndpoint(uint8_t key) {
    return (key & 1) != 0;
}
constexpr uint8_t endpointNumber(uint8_t key) {
    return static_cast<uint8_t>((key >> 4) & 15);
}

constexpr uint8_t kTransferTypeBulk = 2;

struct UsbEndpointInfo {
    uint8_t key = 0;
    uint8_t reserved = 0;
    uint16_t maxPacketSize = 0;
    uint8_t transferType = kTransferTypeBulk;
};

struct UsbInterfaceInfo {
    uint8_t classCode = 0;
    uint8_t subclassCode = 0;
    uint8_t interfaceNumber = 0;
    std::vector<UsbEndpointInfo> bulkIn;
    std::vector<UsbEndpointInfo> bulkOut;
};

// One vendor-specific interface with one bulk-in (key 0x11) and one bulk-out (key 0x10) endpoint,
// the layout of a tracking device.
inline std::vector<UsbInterfaceInfo> bulkPairInterface(uint16_t maxPacketSize = 512) {
    UsbInterfaceInfo info;
    info.classCode = 0xFF;
    info.bulkIn.push_back(
        UsbEndpointInfo{makeEndpointKey(1, kDirectionIn), 0, maxPacketSize, kTransferTypeBulk});
    info.bulkOut.push_back(
        UsbEndpointInfo{makeEndpointKey(1, kDirectionOut), 0, maxPacketSize, kTransferTypeBulk});
    return {info};
}

} // namespace OndrixUsbLibrary
