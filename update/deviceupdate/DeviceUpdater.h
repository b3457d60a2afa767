// The device operations of a firmware update: finding a node by serial number, the switch into
// the bootloader and the wait for the device to come back, the packet-by-packet firmware write,
// and the device key. Every wait on the device ends within a named bound, and all of them end
// early once the stop signal is set, so a session being released never waits long for its worker.
#pragma once

#include "DeviceId.h"
#include "StopSignal.h"
#include "TaskConnection.h"

#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ondrix::DeviceUpdate {

// The one-byte outcome of a firmware write: 1 and the device's own failure codes come from the
// device, the others from the host.
using FirmwareWriteResult = uint8_t;
inline constexpr FirmwareWriteResult kFirmwareWritten = 1;
inline constexpr FirmwareWriteResult kFirmwareNoAnswer = 2;
inline constexpr FirmwareWriteResult kFirmwareGoOn = 12;
inline constexpr FirmwareWriteResult kFirmwareNoWriteTask = 13;
inline constexpr FirmwareWriteResult kFirmwareNoConnection = 14;

// The bounds of a firmware update's waits. Tests shorten them.
struct DeviceUpdateLimits {
    // Every search by serial number scans the nodes this long, pausing between scans.
    static constexpr std::chrono::milliseconds kDefaultSearchTime{2000};
    static constexpr std::chrono::milliseconds kDefaultSearchPause{100};
    // A device that reboots (into its bootloader, or back as the application after a write) needs
    // a restart and a new enumeration on the bus before it is listed again.
    static constexpr std::chrono::milliseconds kDefaultRebootWait{20000};
    // The device's answer to one firmware packet, and its final answer once all are sent, when it
    // checks the whole firmware.
    static constexpr std::chrono::milliseconds kDefaultPacketAnswer{5000};
    static constexpr std::chrono::milliseconds kDefaultFinalAnswer{30000};
    static constexpr std::chrono::milliseconds kDefaultPollInterval{2};

    std::chrono::milliseconds searchTime = kDefaultSearchTime;
    std::chrono::milliseconds searchPause = kDefaultSearchPause;
    std::chrono::milliseconds rebootWait = kDefaultRebootWait;
    std::chrono::milliseconds packetAnswer = kDefaultPacketAnswer;
    std::chrono::milliseconds finalAnswer = kDefaultFinalAnswer;
    std::chrono::milliseconds pollInterval = kDefaultPollInterval;
    IdentityReadLimits identity;
};

class DeviceUpdater {
public:
    using Progress = std::function<void(double)>;

    // Keeps a reference of its own to the network. Without a stop signal nothing ends early.
    DeviceUpdater(InterfaceContract::InterfacePtr<DeviceNetwork::INetwork> network,
                  DeviceUpdateLimits limits = {}, std::shared_ptr<StopSignal> stop = nullptr);

    const DeviceUpdateLimits& limits() const { return m_limits; }

    // The first node, in the network's order, whose serial number equals `serialNumber` and which
    // runs at least one of `anyOfTasks` (any node when the list is empty); the nodes are scanned
    // again after each pause until `time` is spent in pauses. 0 when none matched or the serial
    // number is empty.
    DeviceNetwork::NodeHandle
    findNodeBySerialNumber(DeviceId& reader, const std::string& serialNumber, std::chrono::milliseconds time,
                           const std::vector<DeviceNetwork::TaskId>& anyOfTasks = {});

    // Reboots the node into its bootloader (when it can be switched) and answers the same device's
    // node that runs a firmware write task, or 0 when none appears within the reboot wait. The node
    // about to reboot is still listed for a while, and it has no write task.
    DeviceNetwork::NodeHandle switchToBootloader(DeviceId& reader, DeviceNetwork::NodeHandle node);

    // Writes through the 128-byte task, else the 32-byte one; kFirmwareNoWriteTask when the node
    // runs neither. The task ends with the write.
    FirmwareWriteResult writeFirmware(DeviceNetwork::NodeHandle node, const std::vector<uint8_t>& firmware,
                                      const Progress& progress);

    // Sends the firmware in packets of `packetSize` bytes, the last one zero-filled, one at a time,
    // each answered before the next. A packet the task refuses, an answer that does not come within
    // its bound and a task that ends unanswered all give kFirmwareNoAnswer; the connection is then
    // released.
    FirmwareWriteResult writeFirmwarePackets(TaskConnection& connection, const std::vector<uint8_t>& firmware,
                                             size_t packetSize, const Progress& progress);

    // Writes a 32-byte key through the node's key task; true when the device confirmed it.
    bool setEncryptionKey(DeviceNetwork::NodeHandle node, const std::vector<uint8_t>& key);

    bool stopped() const { return m_stop && m_stop->stopped(); }

private:
    bool supports(DeviceNetwork::NodeHandle node, const DeviceNetwork::TaskId& task);
    // One read of the write task's answers, scanned from kFirmwareNoAnswer.
    FirmwareWriteResult readAnswer(TaskConnection& connection, std::chrono::milliseconds bound);
    // Sleeps; true when the stop signal ended it.
    bool pause(std::chrono::milliseconds time);
    const std::atomic<bool>* stopFlag() const { return m_stop ? m_stop->flag() : nullptr; }

    const InterfaceContract::InterfacePtr<DeviceNetwork::INetwork> m_network;
    const DeviceUpdateLimits m_limits;
    const std::shared_ptr<StopSignal> m_stop;
};

} // namespace Ondrix::DeviceUpdate
