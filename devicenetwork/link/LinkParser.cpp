/*
 * Turns successive transfers into accept calls on per-address streams. parse first completes a
 * packet left in the pending buffer, then walks the rest of the transfer in place and stores a
 * cut-off tail for its next call. Packets carry no length field, so payloadSizeOf derives it from
 * the kind and the stream's registrations; a wrong size would misplace every later header.
 */
#include "link/LinkParser.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Ondrix::DeviceNetwork {

LinkParser::LinkParser(IDeviceBlender& blender) : m_blender(blender) {}

void LinkParser::reset() {
    // The last address is kept: parse also calls this between packets, and a compressed header may
    // follow.
    m_pending = 0;
    m_needed = 0;
    m_pendingStream = nullptr;
}

IStreamBlender* LinkParser::streamFor(uint8_t address) {
    IStreamBlender*& stream = m_streams[address];
    if (!stream)
        stream = m_blender.getStream(address);
    return stream;
}

uint32_t LinkParser::payloadSizeOf(IStreamBlender* stream, uint8_t kind) const {
    if (isControlKind(kind))
        return kControlPayloadSizes[kind];
    if (!isDataKind(kind))
        throw LinkProtocolError("Link packet of unknown kind " + std::to_string(kind));
    const int size = stream->payloadSize(kind);
    if (size < 0)
        throw LinkProtocolError("Link data of kind " + std::to_string(kind) + " without a registered stream");
    return static_cast<uint32_t>(size);
}

void LinkParser::beginPendingPacket(uint8_t address, uint8_t kind, std::size_t headerSize) {
    m_pendingStream = streamFor(address);
    m_pendingKind = kind;
    m_pendingHeaderSize = headerSize;
    m_needed = headerSize + payloadSizeOf(m_pendingStream, kind);
}

std::size_t LinkParser::parse(const uint8_t* data, std::size_t count) {
    std::size_t at = 0;
    if (m_pending > 0) {
        if (m_needed == 0) {
            // Only the first byte of a full header came with the previous transfer.
            if (count == 0)
                return 0;
            // The buffered byte had bit 7 clear, so this one is the kind; a compressed header is
            // complete in one byte and never waits here.
            m_buffer[m_pending++] = data[at++];
            m_lastAddress = m_buffer[0];
            m_lastKind = m_buffer[1];
            beginPendingPacket(m_lastAddress, m_lastKind, kFullHeaderSize);
        }
        // Zero when the header just completed a packet without payload: for Disconnect both counts
        // are 2, so it is delivered at once.
        const std::size_t take = std::min(m_needed - m_pending, count - at);
        if (take > 0)
            std::memcpy(m_buffer.data() + m_pending, data + at, take);
        m_pending += take;
        at += take;
        if (m_pending < m_needed)
            return count;
        IStreamBlender* stream = m_pendingStream;
        const uint8_t kind = m_pendingKind;
        const std::size_t headerSize = m_pendingHeaderSize;
        const auto size = static_cast<uint32_t>(m_needed - headerSize);
        // Cleared before accept, which uses the locals above, so the parser stands at a packet
        // boundary even if accept throws; the buffered payload is untouched.
        reset();
        // A refused packet is skipped; parsing goes on at the next header either way.
        stream->accept(kind, m_buffer.data() + headerSize, size);
    }

    while (at < count) {
        const uint8_t first = data[at];
        uint8_t address;
        uint8_t kind;
        std::size_t headerSize;
        if (first & kCompressedHeaderBit) {
            // For example, 0x84 is kind 4 for the last address.
            kind = static_cast<uint8_t>(first & ~kCompressedHeaderBit);
            address = m_lastAddress;
            headerSize = 1;
        } else {
            if (count - at < kFullHeaderSize) {
                m_buffer[0] = first;
                m_pending = 1;
                m_needed = 0;
                return count;
            }
            address = first;
            kind = data[at + 1];
            m_lastAddress = address;
            m_lastKind = kind;
            headerSize = kFullHeaderSize;
        }
        IStreamBlender* stream = streamFor(address);
        const uint32_t size = payloadSizeOf(stream, kind);
        const std::size_t packetSize = headerSize + size;
        // A StatusTask with a full header takes 2 + 17 = 19 bytes; if 5 are here, they are stored
        // and the next transfer must bring 14.
        if (count - at < packetSize) {
            const std::size_t have = count - at;
            std::memcpy(m_buffer.data(), data + at, have);
            m_pending = have;
            m_needed = packetSize;
            m_pendingHeaderSize = headerSize;
            m_pendingKind = kind;
            m_pendingStream = stream;
            return count;
        }
        stream->accept(kind, data + at + headerSize, size);
        at += packetSize;
    }
    return count;
}

} // namespace Ondrix::DeviceNetwork
