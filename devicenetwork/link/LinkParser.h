#pragma once

#include "link/BlenderInterfaces.h"
#include "link/LinkTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Ondrix::DeviceNetwork {

// Cuts a device's incoming bytes into packets and hands each to the receiving stream of its
// address. Works on the transfer's bytes in place and copies only a packet that spans transfers.
// Runs on the device's read thread only.
class LinkParser {
public:
    explicit LinkParser(IDeviceBlender& blender);

    // Parses the bytes of one completed transfer; answers the bytes consumed (all of them: a
    // partial packet is kept for the next transfer). A packet that its stream refuses is skipped.
    // Throws LinkProtocolError for a data kind without a registered descriptor, a kind of 46 or
    // more, or one address too many; the link cannot go on after it.
    std::size_t parse(const uint8_t* data, std::size_t count);

    // Drops a partial packet (after a link failure).
    void reset();

    bool hasPendingBytes() const { return m_pending > 0; }

private:
    IStreamBlender* streamFor(uint8_t address);
    uint32_t payloadSizeOf(IStreamBlender* stream, uint8_t kind) const;
    // Header complete in the pending buffer: looks up its stream and size.
    void beginPendingPacket(uint8_t address, uint8_t kind, std::size_t headerSize);

    IDeviceBlender& m_blender;
    // Addresses are never removed from a device's table, so a stream once found stays valid and
    // the blender lock is taken only for an address's first packet.
    std::array<IStreamBlender*, kAddressCount> m_streams{};

    std::array<uint8_t, kMaxPacketSize> m_buffer{};
    std::size_t m_pending = 0;
    // Bytes the pending packet needs, header included; 0 while its header is incomplete.
    std::size_t m_needed = 0;
    std::size_t m_pendingHeaderSize = 0;
    uint8_t m_pendingKind = 0;
    IStreamBlender* m_pendingStream = nullptr;

    uint8_t m_lastAddress = 0;
    uint8_t m_lastKind = 0;
};

} // namespace Ondrix::DeviceNetwork
