/*
 * Reads a node's identity by starting a device task for a value and collecting the bytes it sends
 * until it ends. Serial numbers arrive as bytes and become hex digits, while hardware and firmware
 * each arrive as one text that is split into name and version. Nothing is cached, so asking for
 * both name and version runs the same task twice. A failed start, a time-out or too many bytes end
 * in an empty answer.
 */
#include "DeviceIdMdn5.h"

#include "TaskConnection.h"

#include <Ondrix/DeviceUpdate/TaskIds.h>

using Ondrix::DeviceNetwork::NodeHandle;
using Ondrix::DeviceUpdate::TaskConnection;
using Ondrix::DeviceUpdate::TaskPacket;

namespace {

std::string hexText(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace

DeviceIdMdn5::DeviceIdMdn5(Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::INetwork> network,
                           IdentityReadLimits limits)
    : DeviceId(std::move(network)), m_limits(limits) {}

std::vector<uint8_t> DeviceIdMdn5::readTaskValue(NodeHandle node, const Ondrix::DeviceNetwork::TaskId& task,
                                                 size_t maxBytes) {
    TaskConnection connection = TaskConnection::start(*m_network.get(), node, task, m_limits.pollInterval);
    if (!connection)
        return {};
    // Set once for the whole value, so a device that keeps sending small packets cannot extend its
    // time.
    const auto deadline = TaskConnection::Clock::now() + m_limits.valueTimeout;
    std::vector<uint8_t> value;
    for (;;) {
        std::vector<TaskPacket> packets;
        const TaskConnection::ReadResult result = connection.read(deadline, packets);
        if (result == TaskConnection::ReadResult::Ended)
            return value;
        // Bytes received so far are dropped, because only a task that ended has delivered its
        // whole value.
        if (result == TaskConnection::ReadResult::TimedOut)
            return {};
        for (const TaskPacket& packet : packets) {
            // value never grows beyond maxBytes, so the subtraction cannot wrap. With a bound of
            // 20 and 16 bytes held, a packet of 5 exceeds the 4 left and the value is given up.
            if (packet.data.size() > maxBytes - value.size())
                return {};
            value.insert(value.end(), packet.data.begin(), packet.data.end());
        }
    }
}

std::string DeviceIdMdn5::getSerialNumber(NodeHandle node) {
    const std::vector<uint8_t> longForm =
        readTaskValue(node, Ondrix::DeviceUpdate::Mdn5SerialTaskId, kLongSerialLength);
    if (longForm.size() == kLongSerialLength) {
        // The first four bytes are a count, lowest byte first: 06 00 00 00 means 6, and the six
        // bytes after it become 12 hex digits.
        const uint32_t count = uint32_t(longForm[0]) | uint32_t(longForm[1]) << 8 |
                               uint32_t(longForm[2]) << 16 | uint32_t(longForm[3]) << 24;
        // A count beyond the 16 bytes is no serial number; the short form is asked next, as
        // it is for a count of 0.
        if (count <= kSerialBytes && count != 0)
            return hexText(longForm.data() + 4, count);
    }
    const std::vector<uint8_t> shortForm =
        readTaskValue(node, Ondrix::DeviceUpdate::Mdn5ShortSerialTaskId, kShortSerialLength);
    // Only the exact length counts: a shorter value fails here, and a longer one already came back
    // empty from readTaskValue.
    if (shortForm.size() == kShortSerialLength)
        return hexText(shortForm.data(), shortForm.size());
    return {};
}

std::string DeviceIdMdn5::readText(NodeHandle node, const Ondrix::DeviceNetwork::TaskId& task) {
    return textUpToZero(readTaskValue(node, task, m_limits.maxTextBytes));
}

std::string DeviceIdMdn5::getHardwareName(NodeHandle node) {
    return splitNameVersion(readText(node, Ondrix::DeviceUpdate::Mdn5HardwareTaskId)).name;
}

std::string DeviceIdMdn5::getHardwareVersion(NodeHandle node) {
    return splitNameVersion(readText(node, Ondrix::DeviceUpdate::Mdn5HardwareTaskId)).version;
}

std::string DeviceIdMdn5::getFirmwareName(NodeHandle node) {
    return splitNameVersion(readText(node, Ondrix::DeviceUpdate::Mdn5FirmwareTaskId)).name;
}

std::string DeviceIdMdn5::getFirmwareVersion(NodeHandle node) {
    return splitNameVersion(readText(node, Ondrix::DeviceUpdate::Mdn5FirmwareTaskId)).version;
}

std::string DeviceIdMdn5::getImageVersion(NodeHandle node) {
    return getFirmwareVersion(node);
}
