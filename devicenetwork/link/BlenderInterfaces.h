#pragma once
// The roles that meet in a device's link layer: receiving streams (one per link address, made by
// the sync blender), the device blender that owns the address table and outgoing queues, and the
// listener that wakes the send thread.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Ondrix::DeviceNetwork {

// The receiving side of one link address.
class IStreamBlender {
public:
    virtual ~IStreamBlender() = default;
    // Delivers one received packet; the payload is valid only during the call. False: the packet
    // is refused (a kind the host never receives); the parser skips it.
    virtual bool accept(uint8_t kind, const uint8_t* payload, uint32_t size) = 0;
    // The payload size of a data kind as this address registered it; -1 when none is registered.
    virtual int payloadSize(uint8_t kind) const = 0;
};

class IDataUpdateListener {
public:
    virtual ~IDataUpdateListener() = default;
    // A queue received a packet. Called with no blender lock held.
    virtual void dataReady() = 0;
};

// A device's address table and outgoing queues.
class IDeviceBlender {
public:
    virtual ~IDeviceBlender() = default;
    // The receiving stream of an address (0-127), made at the address's first packet. Throws
    // LinkProtocolError when the table is full. The stream lives as long as the blender.
    virtual IStreamBlender* getStream(uint8_t address) = 0;
    // Fills one USB buffer from all queues in turn; answers the bytes written.
    virtual std::size_t write(uint8_t* buffer, std::size_t capacity) = 0;
    // After a link failure: every outgoing queue emptied and closed, every receiving stream told
    // Disconnect.
    virtual void reset() = 0;
};

// One packet handed to an outgoing queue with others; the payload is read during the call only.
struct OutgoingPacket {
    uint8_t kind = 0;
    const uint8_t* payload = nullptr;
    uint32_t size = 0;
};

template <std::size_t BufferSize, std::size_t SlotCount> class StreamBlender;
using OutgoingStream = StreamBlender<512, 32>;

// Makes the receiving stream of a new address, paired with the address's outgoing queue.
class IDeviceSyncBlender {
public:
    virtual ~IDeviceSyncBlender() = default;
    virtual std::shared_ptr<IStreamBlender> createStream(OutgoingStream& outgoing,
                                                         IDeviceBlender& blender) = 0;
};

} // namespace Ondrix::DeviceNetwork
