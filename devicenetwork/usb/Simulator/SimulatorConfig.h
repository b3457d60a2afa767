#pragma once
// What a simulated tracking device is: its USB interfaces, its nodes (address, interop version,
// depth, parent, supported tasks, property store), its bootloader and its named fault modes, all
// off by default. Read from a JSON file (ONDRIX_SIMULATOR_CONFIG) or built by tests.

#include "usb/Simulator/SimulatedBootloader.h"
#include "usb/UsbTypes.h"

#include <Ondrix/DeviceNetwork/TaskIds.h>
#include <Ondrix/DeviceUpdate/TaskIds.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace OndrixUsbLibrary::Simulator {

using Bytes = std::vector<uint8_t>;
using TaskId = Ondrix::DeviceNetwork::TaskId;

// The simulator's own task: every packet the host sends on its streams comes back unchanged on
// the device stream of the same id. Host streams: 0 (128 bytes, Event), 1 (16 bytes, State);
// device streams likewise.
inline constexpr TaskId EchoTaskId = TaskId::parse("3c1f5a70-9e2b-4d84-a6c3-5b7e0d9f2a16");

struct InteropVersion {
    uint32_t major = 5;
    uint32_t minor = 2;
    uint32_t patch = 0;
};

// Faults of one node, each shown on the wire.
struct NodeFaults {
    // No answer at all to a task's StatusTask Created.
    bool noAnswerToCreated = false;
    // Fail for every task launch.
    bool failCreated = false;
    // StatusTask 4 (a status the protocol does not have) before Run.
    bool statusTask4 = false;
    // On StopTaskId: Run for the stop before Finished for the stopped task.
    bool runStopBeforeFinished = false;
    // Task packets from the host get no answer (the task stays running).
    bool silentTasks = false;
    // Property task: every status reply sent twice.
    bool duplicateStatus = false;
    // Property task: the status stream announced and sent with 2 bytes instead of 1.
    bool wrongSizeStatus = false;
    // Property task: a get answered with a header announcing 0xFFFFFFF0 bytes, and no parts.
    bool hugePropertyHeader = false;
    // Property task: a device packet of type 4 (announced, 8 bytes) before every reply.
    bool extraType4Packet = false;
    // Property task: the key request of this index ends the task (Finished) instead of answering.
    std::optional<uint32_t> endTaskAtKeyIndex;
    // Property task: a get of a value ends the task (Finished) instead of answering.
    bool endTaskOnGet = false;
    // Property task: every set header is answered with status 1 (refused); nothing is stored.
    bool refuseSets = false;
    // ConnectResponse promises 0 tasks and no SupportedTask follows.
    bool zeroPromisedTasks = false;
    // The first SupportedTask is sent twice.
    bool repeatedSupportedTask = false;
    // After a reconnect, the NodeUid of the node at this address is reported as the parent.
    std::optional<uint8_t> parentAfterReconnect;
    // Time before each packet the node sends in reply to the host.
    std::chrono::milliseconds replyDelay{0};
};

struct NodeConfig {
    uint8_t address = 1;
    InteropVersion version;
    uint8_t depth = 0;
    // The parent's address; none for a root.
    std::optional<uint8_t> parent;
    // Listing Ondrix::DeviceUpdate::BootloaderSwitchTaskId lets the host reboot the device into its
    // bootloader through this node.
    std::vector<TaskId> tasks;
    // The property store in key order of listing; keys are 1 to 32 bytes.
    std::vector<std::pair<std::string, Bytes>> properties;
    // Tasks that, once running, send one value and end: device stream 0 carries it in packets of
    // min(size, 255) bytes, the last one zero-filled. The bootloader tells its identity this way.
    std::vector<std::pair<TaskId, Bytes>> taskValues;
    NodeFaults faults;
};

// The device's second personality. Starting the switch task on a node makes the device leave the
// bus and come back under a new path and this product id, with one node (address 1) that runs the
// firmware write task and tells the switched node's identity through the value tasks of the
// older generation (serial number in the long form, hardware and firmware as name_version); it
// has no property task. Firmware the write task accepts makes the device leave again and come
// back as the application, the switched node reporting the firmware's version as
// "sys/FirmwareVersion" and "sys/ImageVersion" and its other properties back as configured.
struct BootloaderConfig {
    uint16_t productId = 1;
    // 128 (FirmwareWrite128TaskId) or 32 (FirmwareWrite32TaskId alone).
    uint8_t writePacketSize = 128;
    BootloaderFaults faults;
    // Leaving late: after the switch the device stays on the bus, its nodes answering, this long.
    std::chrono::milliseconds leaveDelay{0};
    // Never back: after the switch the device leaves and does not come back.
    bool neverBack = false;
};

// Faults of the whole device.
struct DeviceFaults {
    // A transfer holding a valid Connect of address 99 before the device's zero-length transfer.
    bool bytesBeforeSync = false;
    // Nothing at all is sent, not even the zero-length transfer.
    bool silent = false;
    // After the first node's SupportedTask list: data of a stream never announced (kind 16 + 29).
    bool unregisteredDataKind = false;
    // After the first node's SupportedTask list: a packet of kind 46.
    bool kind46 = false;
    // Every host write of n > 0 bytes answers n - 1.
    bool shortWrites = false;
    // Every host write waits this long before the device takes the bytes.
    std::chrono::milliseconds writePause{0};
    // Time before each packet any node sends in reply.
    std::chrono::milliseconds replyDelay{0};
};

struct DeviceConfig {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    // One interface with one bulk-in and one bulk-out endpoint of 512 bytes unless changed.
    std::vector<UsbInterfaceInfo> interfaces;
    // Every random choice of the device comes from this seed.
    uint32_t seed = 1;
    // Cut the device's output into transfers of random lengths instead of full packets.
    bool splitTransfers = false;
    // Send a compressed header when the previous packet went to the same address.
    bool compressHeaders = true;
    std::vector<NodeConfig> nodes;
    BootloaderConfig bootloader;
    DeviceFaults faults;
};

// The device without a configuration: a root node and a child, each with the identity properties
// of the newest generation (hardware "OndrixBase" and "OndrixTracker" 2.1, firmware
// "OndrixTrackerFw" 7.4.2, serial numbers kDefaultSerials), a few editable properties and one
// ".b" property holding a zero byte; the property task, the echo task and the bootloader switch.
// Vendor id from ONDRIX_USB_VENDOR_ID, product id 0.
DeviceConfig defaultDeviceConfig();
// Hexadecimal texts, as a bootloader's long serial form reads back.
inline constexpr const char* kDefaultSerials[2] = {"0000000000000001", "0000000000000002"};

// The devices of a configuration text (format in example-simulator.json); throws
// std::runtime_error naming what is wrong.
std::vector<DeviceConfig> parseSimulatorConfig(const std::string& json);
std::vector<DeviceConfig> loadSimulatorConfig(const std::string& path);

// The devices to attach at start: ONDRIX_SIMULATOR_CONFIG's file, else the default device.
std::vector<DeviceConfig> simulatorConfigFromSettings();

} // namespace OndrixUsbLibrary::Simulator
