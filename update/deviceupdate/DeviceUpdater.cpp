/*
 * Carries out the steps of a firmware update on the network: find a device by serial number, move
 * it into its bootloader, send the firmware and set its key. The serial number is the link across
 * a reboot, since the device comes back as another node. Writing is a strict exchange of one
 * packet and one answer over a single task connection, with readAnswer turning the device's
 * packets into a result code. Pauses and answer waits watch the same optional stop signal.
 */
#include "DeviceUpdater.h"

#include <Ondrix/DeviceUpdate/TaskIds.h>

#include <algorithm>
#include <thread>

namespace Ondrix::DeviceUpdate {

using DeviceNetwork::NodeHandle;
using InterfaceContract::checkResult;
using Clock = std::chrono::steady_clock;

DeviceUpdater::DeviceUpdater(InterfaceContract::InterfacePtr<DeviceNetwork::INetwork> network,
                             DeviceUpdateLimits limits, std::shared_ptr<StopSignal> stop)
    : m_network(std::move(network)), m_limits(limits), m_stop(std::move(stop)) {}

bool DeviceUpdater::supports(NodeHandle node, const DeviceNetwork::TaskId& task) {
    InterfaceContract::Bool supported;
    checkResult(m_network, m_network->nodeIsTaskSupported(node, &task, &supported));
    return static_cast<bool>(supported);
}

// Without a stop signal the full time is slept and the answer is false, so callers treat true as
// the order to give up.
bool DeviceUpdater::pause(std::chrono::milliseconds time) {
    if (m_stop)
        return m_stop->pause(time);
    std::this_thread::sleep_for(time);
    return false;
}

NodeHandle DeviceUpdater::findNodeBySerialNumber(DeviceId& reader, const std::string& serialNumber,
                                                 std::chrono::milliseconds time,
                                                 const std::vector<DeviceNetwork::TaskId>& anyOfTasks) {
    if (serialNumber.empty())
        return 0;
    // Only pauses are charged against the time, not the scans themselves. With 250 ms and a pause
    // of 100 ms the pauses are 100, 100 and 50, giving four scans; a time of zero still gives one.
    std::chrono::milliseconds left = time;
    for (;;) {
        std::vector<uint32_t> nodes;
        checkResult(m_network, m_network->getNodes(InterfaceContract::vectorOut(nodes)));
        for (const NodeHandle node : nodes) {
            // Asked before the serial number: the filter is what tells a rebooting device's old
            // node from its new one, and it costs no task run.
            const bool wanted = anyOfTasks.empty() || std::any_of(anyOfTasks.begin(), anyOfTasks.end(),
                                                                  [&](const DeviceNetwork::TaskId& task) {
                                                                      return supports(node, task);
                                                                  });
            if (wanted && reader.getSerialNumber(node) == serialNumber)
                return node;
        }
        if (left.count() <= 0 || stopped())
            return 0;
        const std::chrono::milliseconds step = std::min(m_limits.searchPause, left);
        if (pause(step))
            return 0;
        left -= step;
    }
}

NodeHandle DeviceUpdater::switchToBootloader(DeviceId& reader, NodeHandle node) {
    // Read before the switch, while the node still answers, because the search for the rebooted
    // device has nothing else to go by.
    const std::string serialNumber = reader.getSerialNumber(node);
    // A node without the switch task is not an error: the search below still runs and can find a
    // device that already has a write task.
    if (supports(node, BootloaderSwitchTaskId)) {
        // Starting the task is the whole request; the connection ends it again at once.
        TaskConnection::start(*m_network.get(), node, BootloaderSwitchTaskId, m_limits.pollInterval)
            .release();
    }
    // Nothing could ever match an empty serial number.
    if (serialNumber.empty())
        return 0;
    const auto deadline = Clock::now() + m_limits.rebootWait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Both this pause and the search below are cut to the time left and never go below zero,
        // so a deadline passed during the pause still allows one last scan.
        if (pause(std::max(std::chrono::milliseconds(0), std::min(m_limits.searchPause, left))))
            return 0;
        const auto searchLeft =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Asking for a write task keeps the old node, which has the same serial number, from being
        // taken for the bootloader.
        const NodeHandle found = findNodeBySerialNumber(
            reader, serialNumber,
            std::max(std::chrono::milliseconds(0), std::min(m_limits.searchTime, searchLeft)),
            {FirmwareWrite128TaskId, FirmwareWrite32TaskId});
        if (found != 0 || Clock::now() >= deadline || stopped())
            return found;
    }
}

// The larger packet is preferred when the node supports both tasks. A connection that could not be
// started is not checked here; writeFirmwarePackets answers it with kFirmwareNoConnection.
FirmwareWriteResult DeviceUpdater::writeFirmware(NodeHandle node, const std::vector<uint8_t>& firmware,
                                                 const Progress& progress) {
    const DeviceNetwork::TaskId* task = nullptr;
    size_t packetSize = 0;
    if (supports(node, FirmwareWrite128TaskId)) {
        task = &FirmwareWrite128TaskId;
        packetSize = 128;
    } else if (supports(node, FirmwareWrite32TaskId)) {
        task = &FirmwareWrite32TaskId;
        packetSize = 32;
    } else {
        return kFirmwareNoWriteTask;
    }
    TaskConnection connection = TaskConnection::start(*m_network.get(), node, *task, m_limits.pollInterval);
    const FirmwareWriteResult result = writeFirmwarePackets(connection, firmware, packetSize, progress);
    connection.release();
    return result;
}

// Makes a single read and judges only the packets it returns. A type 2 packet decides at once with
// its first byte, even after a go-on in the same batch: type 1 with byte 1 followed by type 2 with
// byte 1 gives kFirmwareWritten.
FirmwareWriteResult DeviceUpdater::readAnswer(TaskConnection& connection, std::chrono::milliseconds bound) {
    std::vector<TaskPacket> packets;
    if (connection.read(Clock::now() + bound, packets, stopFlag()) != TaskConnection::ReadResult::Packets) {
        // Ended, silent past the bound, or stopped: whatever the task does next is not awaited.
        connection.release();
        return kFirmwareNoAnswer;
    }
    // Stays in place when no packet in the batch is a known answer, so unknown packets never let
    // the write continue.
    FirmwareWriteResult result = kFirmwareNoAnswer;
    for (const TaskPacket& packet : packets) {
        // A packet without data carries no code.
        if (packet.data.empty())
            continue;
        if (packet.type == 2)
            return packet.data[0];
        if (packet.type == 1 && packet.data[0] == 1)
            result = kFirmwareGoOn;
    }
    return result;
}

FirmwareWriteResult DeviceUpdater::writeFirmwarePackets(TaskConnection& connection,
                                                        const std::vector<uint8_t>& firmware,
                                                        size_t packetSize, const Progress& progress) {
    if (!connection)
        return kFirmwareNoConnection;
    const size_t size = firmware.size();
    // For 300 bytes in packets of 128 the offsets are 0, 128 and 256. The last packet holds 44
    // firmware bytes and 84 zeros, and progress reports 0, about 0.43 and 1.
    for (size_t offset = 0; offset < size; offset += packetSize) {
        // Compared with what is left; offset is below size here, so the subtraction cannot wrap.
        const bool full = packetSize <= size - offset;
        std::vector<uint8_t> packet(packetSize, 0);
        std::copy_n(firmware.begin() + static_cast<std::ptrdiff_t>(offset), full ? packetSize : size - offset,
                    packet.begin());
        // A refused packet never reaches the device, so no answer would come.
        if (!connection.write(0, packet)) {
            connection.release();
            return kFirmwareNoAnswer;
        }
        // Reported once the task has taken the packet but before the device has answered it, so
        // the last value is no sign of success.
        if (progress)
            progress(full ? static_cast<double>(offset) / static_cast<double>(size) : 1.0);
        const FirmwareWriteResult result = readAnswer(connection, m_limits.packetAnswer);
        // Any other code ends the write early, including a final one the device sends before all
        // packets are out.
        if (result != kFirmwareGoOn)
            return result;
    }
    // Reached after every packet was answered with go-on, or at once for empty firmware. It waits
    // by the longer final bound.
    return readAnswer(connection, m_limits.finalAnswer);
}

// False covers a missing task, a failed start, a refused write, silence and an answer without
// confirmation alike. The key's length is not checked here.
bool DeviceUpdater::setEncryptionKey(NodeHandle node, const std::vector<uint8_t>& key) {
    if (!supports(node, SetKeyTaskId))
        return false;
    TaskConnection connection =
        TaskConnection::start(*m_network.get(), node, SetKeyTaskId, m_limits.pollInterval);
    if (!connection || !connection.write(0, key))
        return false;
    std::vector<TaskPacket> packets;
    const bool answered = connection.read(Clock::now() + m_limits.packetAnswer, packets, stopFlag()) ==
                          TaskConnection::ReadResult::Packets;
    connection.release();
    // One confirming packet anywhere in the batch is enough; the emptiness test must come before
    // its first byte is read.
    return answered && std::any_of(packets.begin(), packets.end(), [](const TaskPacket& packet) {
               return packet.type == 1 && !packet.data.empty() && packet.data[0] == 1;
           });
}

} // namespace Ondrix::DeviceUpdate
