/*
 * Asks a device for one value at a time by writing a key to a property task and gathering the text
 * packets it answers with. Each getter goes through readKey, which starts a fresh task, sends the
 * key, then reads until the length announced in the header packet has arrived or the task ends. No
 * state is kept between calls, so a name and its version, which share one key, cost two task runs.
 */
#include "DeviceIdMdn6.h"

#include "TaskConnection.h"

#include <Ondrix/DeviceUpdate/TaskIds.h>

#include <cstring>

using Ondrix::DeviceNetwork::NodeHandle;
using Ondrix::DeviceUpdate::TaskConnection;
using Ondrix::DeviceUpdate::TaskPacket;

namespace {

constexpr size_t kKeyFieldLength = 16;
// Four length bytes follow the 16 key bytes, so a usable header packet holds at least 20 bytes.
constexpr size_t kLengthOffset = 16; // in the header packet, after the key
constexpr uint8_t kRequestPacket = 2;
constexpr uint8_t kHeaderPacket = 1;
constexpr uint8_t kTextPacket = 3;
constexpr uint8_t kStatusPacket = 5;

// Little-endian: the bytes 2C 01 00 00 give 300. The bytes are widened to unsigned before
// shifting, because a top byte of 0x80 or more shifted as a plain int would reach the sign bit.
int32_t readInt32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

} // namespace

DeviceIdMdn6::DeviceIdMdn6(Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::INetwork> network,
                           IdentityReadLimits limits)
    : DeviceId(std::move(network)), m_limits(limits) {}

std::string DeviceIdMdn6::readKey(NodeHandle node, const std::string& key) {
    try {
        // Released on every path, which ends the task.
        TaskConnection task = TaskConnection::start(
            *m_network.get(), node, Ondrix::DeviceUpdate::Mdn6PropertyTaskId, m_limits.pollInterval);
        // A key of 16 characters or more is refused, so the field keeps at least one zero after
        // the key: "def/serialN" takes 11 bytes and leaves 5 zeros.
        if (!task || key.size() >= kKeyFieldLength)
            return {};
        std::vector<uint8_t> request(kKeyFieldLength, 0);
        std::memcpy(request.data(), key.data(), key.size());
        if (!task.write(kRequestPacket, request))
            return {};

        // Set once for the whole value, so arriving packets do not restart the time-out.
        const auto deadline = TaskConnection::Clock::now() + m_limits.valueTimeout;
        bool lengthKnown = false;
        int64_t expected = 0;
        int64_t received = 0;
        std::string text;
        // Text may arrive before the header, so the loop goes on until the length is known as well
        // as reached. An announced length of zero or less ends it after the current batch.
        while (!lengthKnown || received < expected) {
            std::vector<TaskPacket> packets;
            const TaskConnection::ReadResult result = task.read(deadline, packets);
            if (result == TaskConnection::ReadResult::TimedOut)
                return {};
            // A task that ends by itself keeps the text gathered so far, while a time-out discards
            // it.
            if (result == TaskConnection::ReadResult::Ended)
                break;
            for (const TaskPacket& packet : packets) {
                if (packet.type == kHeaderPacket) {
                    // A header too short to carry the length tells nothing to rely on.
                    if (packet.data.size() < kLengthOffset + 4)
                        return {};
                    expected = readInt32(packet.data.data() + kLengthOffset);
                    lengthKnown = true;
                } else if (packet.type == kTextPacket) {
                    text += textUpToZero(packet.data);
                    // Counts the whole packet, not just the text taken from it, because the loop
                    // is measured in bytes sent.
                    received += int64_t(packet.data.size());
                    if (text.size() > m_limits.maxTextBytes)
                        return {};
                } else if (packet.type != kStatusPacket) {
                    return {};
                }
            }
        }
        return text;
    } catch (...) {
        return {};
    }
}

std::string DeviceIdMdn6::getSerialNumber(NodeHandle node) {
    return readKey(node, "def/serialN");
}

std::string DeviceIdMdn6::getHardwareName(NodeHandle node) {
    return splitNameVersion(readKey(node, "def/hardV")).name;
}

std::string DeviceIdMdn6::getHardwareVersion(NodeHandle node) {
    return splitNameVersion(readKey(node, "def/hardV")).version;
}

std::string DeviceIdMdn6::getFirmwareName(NodeHandle node) {
    return splitNameVersion(readKey(node, "def/softV")).name;
}

std::string DeviceIdMdn6::getFirmwareVersion(NodeHandle node) {
    return splitNameVersion(readKey(node, "def/softV")).version;
}

std::string DeviceIdMdn6::getImageVersion(NodeHandle node) {
    return getFirmwareVersion(node);
}
