/*
 * Cuts the host's byte stream into packets and frames the device's packets into bytes. Data
 * packets carry no length, so the reader learns their sizes from the Broadcast packets that come
 * before them. Reader and writer each remember the last address for one-byte headers, so both have
 * to be restarted when a new stream begins.
 */
#include "usb/Simulator/DeviceLink.h"

#include <stdexcept>
#include <string>

namespace OndrixUsbLibrary::Simulator {

std::size_t Wire::controlSize(uint8_t kind) {
    switch (kind) {
    case Connect:
        return 13;
    case ConnectRequest:
        return 8;
    case ConnectResponse:
        return 20;
    case StatusTask:
        return 17;
    case SupportedTask:
        return 16;
    case Broadcast:
        return 6;
    case FeatureRequest:
        return 1;
    default:
        return 0;
    }
}

// Filled with -1 rather than 0 because a stream may be announced with a payload of 0 bytes.
std::array<std::array<int16_t, 30>, 128> DeviceLinkReader::blankTables() {
    std::array<std::array<int16_t, 30>, 128> tables{};
    for (auto& table : tables)
        table.fill(-1);
    return tables;
}

void DeviceLinkReader::restart() {
    m_hostStreams = blankTables();
    m_held.clear();
    m_lastAddress = 0;
}

// The handler must not call feed or restart on this reader: the position counts into m_held until
// the loop ends, and the bytes used are erased only then.
void DeviceLinkReader::feed(const uint8_t* data, std::size_t size, const PacketHandler& onPacket) {
    m_held.insert(m_held.end(), data, data + size);
    std::size_t at = 0;
    for (;;) {
        const std::size_t left = m_held.size() - at;
        if (left == 0)
            break;
        uint8_t address = m_lastAddress;
        uint8_t kind;
        std::size_t header = 1;
        // The top bit marks a header without an address: 0x84 is kind 4 for the last address. A
        // full header's address is therefore below 128, which keeps it inside the table.
        if (m_held[at] >= 0x80) {
            kind = m_held[at] - 0x80;
        } else {
            if (left < 2)
                break;
            address = m_held[at];
            kind = m_held[at + 1];
            header = 2;
        }
        std::size_t payloadSize;
        if (kind < 16) {
            payloadSize = Wire::controlSize(kind);
        } else if (kind < 46 && m_hostStreams[address][kind - 16] >= 0) {
            // Kinds 16 to 45 stand for streams 0 to 29, so kind 20 takes its size from stream 4.
            payloadSize = static_cast<std::size_t>(m_hostStreams[address][kind - 16]);
        } else {
            m_held.clear();
            throw std::runtime_error("host packet of address " + std::to_string(address) + " and kind " +
                                     std::to_string(kind) + " has no known size");
        }
        if (left < header + payloadSize)
            break;
        // Set only once the packet is complete, so a partial one is read again from its header
        // with the same last address on the next feed.
        m_lastAddress = address;
        const Bytes payload(m_held.begin() + static_cast<std::ptrdiff_t>(at + header),
                            m_held.begin() + static_cast<std::ptrdiff_t>(at + header + payloadSize));
        at += header + payloadSize;
        // The host's own announcements size its later data; an ending status drops them.
        // Flags are little-endian: bit 30 (clear: a stream its sender writes) is bit 6 of byte 5.
        if (kind == Wire::Broadcast && !(payload[5] & 0x40) && payload[0] < 30)
            m_hostStreams[address][payload[0]] = payload[1];
        if (kind == Wire::StatusTask &&
            (payload[16] == Wire::Created || payload[16] == Wire::Finished || payload[16] == Wire::Fail))
            m_hostStreams[address].fill(-1);
        onPacket(address, kind, payload);
    }
    m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(at));
}

void DeviceLinkWriter::write(uint8_t address, uint8_t kind, const Bytes& payload) {
    if (m_compress && m_lastAddress == address) {
        m_out.push_back(static_cast<uint8_t>(0x80 | kind));
    } else {
        m_out.push_back(address);
        m_out.push_back(kind);
    }
    m_lastAddress = address;
    m_out.insert(m_out.end(), payload.begin(), payload.end());
}

void DeviceLinkWriter::writeRaw(const Bytes& bytes) {
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    // A raw byte may have been anything: the next header is a full one.
    m_lastAddress = -1;
}

// The last address stays, so header compression carries on across takes.
Bytes DeviceLinkWriter::take() {
    Bytes out;
    out.swap(m_out);
    return out;
}

void DeviceLinkWriter::restart() {
    m_out.clear();
    m_lastAddress = -1;
}

} // namespace OndrixUsbLibrary::Simulator
