#pragma once

#include <Ondrix/InterfaceContract/InterfaceId.h>

#include <cstdint>

namespace Ondrix::DeviceNetwork {

// A node of a network; 0 names no node.
using NodeHandle = uint32_t;

// What a node is doing, as INetwork::nodeGetStatus answers it.
enum class NodeStatus : int32_t {
    Idle = 0,
    TaskRunning = 1,
    Invalid = 2,
};
static_assert(sizeof(NodeStatus) == 4, "NodeStatus crosses as an int32");

// A kind of task: the 16 bytes of a GUID in its usual binary layout, compared byte for byte.
using TaskId = InterfaceContract::InterfaceId;

// One USB device kind of a network: vendor id, then product id, in the machine's byte order.
struct UsbDeviceId {
    uint16_t vendorId;
    uint16_t productId;
};
static_assert(sizeof(UsbDeviceId) == 4, "UsbDeviceId crosses as 4 bytes");

inline bool operator==(const UsbDeviceId& a, const UsbDeviceId& b) {
    return a.vendorId == b.vendorId && a.productId == b.productId;
}
inline bool operator!=(const UsbDeviceId& a, const UsbDeviceId& b) {
    return !(a == b);
}

namespace Interop {

// One packet of a task: the id of one of the task's streams, and its payload.
struct Packet {
    uint8_t type;
    const uint8_t* data;
    uint32_t size;
};
static_assert(sizeof(Packet) == 24, "packet arrays cross as 24-byte elements");

} // namespace Interop

} // namespace Ondrix::DeviceNetwork
