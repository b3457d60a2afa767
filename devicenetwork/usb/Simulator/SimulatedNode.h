#pragma once

#include "usb/Simulator/SimulatedBootloader.h"
#include "usb/Simulator/SimulatorConfig.h"
#include "usb/Simulator/SimulatorRecorder.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace OndrixUsbLibrary::Simulator {

// What a node needs of its device: sending packets, the NodeUids the host gave other nodes, the
// recorder.
class NodeLink {
public:
    virtual ~NodeLink() = default;
    // Queues a packet from the node; `delay` passes before it goes (a slow device).
    virtual void send(uint8_t address, uint8_t kind, const Bytes& payload,
                      std::chrono::milliseconds delay) = 0;
    virtual std::optional<uint64_t> uidOf(uint8_t address) const = 0;
    virtual Recorder& recorder() = 0;
    // Called after a node has sent its SupportedTask list.
    virtual void supportedTasksSent() = 0;
    virtual std::chrono::milliseconds deviceReplyDelay() const = 0;
    // The host ran the bootloader switch on the node at this address.
    virtual void switchToBootloader(uint8_t address) = 0;
    // The bootloader's write task took whole firmware of this version.
    virtual void firmwareAccepted(const std::string& version) = 0;
    virtual BootloaderFaults bootloaderFaults() const = 0;
};

// One node of a simulated device: the handshake, its tasks (the property manager, the echo task,
// the bootloader switch, the firmware write, tasks that send one value, and tasks it only lists)
// and its property store. Runs on the device's thread only.
class SimulatedNode {
public:
    SimulatedNode(NodeConfig config, NodeLink& link);

    uint8_t address() const { return m_config.address; }
    std::optional<uint64_t> uid() const { return m_uid; }
    const NodeConfig& config() const { return m_config; }
    void setFaults(const NodeFaults& faults) { m_config.faults = faults; }
    void setProperties(std::vector<std::pair<std::string, Bytes>> properties) {
        m_config.properties = std::move(properties);
    }

    // A new link session: nothing is connected and no task runs. The property store stays.
    void restartLink();
    // Connect, as at start.
    void announce();
    void onHostPacket(uint8_t kind, const Bytes& payload);

    // Disconnect (the host ends the node); a later announce() connects it again.
    void disconnect();
    // Finished for the running task, as when a task ends by itself.
    void endTask();

private:
    enum class TaskKind { Property, Echo, Switch, FirmwareWrite, Value, Listed };
    struct PendingSet {
        std::string key;
        uint32_t size;
        Bytes received;
    };
    struct Task {
        TaskId id;
        TaskKind kind;
        bool running = false;
        std::optional<PendingSet> set;
        std::shared_ptr<FirmwareWriteSession> write;
    };

    void send(uint8_t kind, const Bytes& payload);
    void sendStatus(const TaskId& task, uint8_t status);
    void onConnectRequest(const Bytes& payload);
    void onCreated(const TaskId& task);
    void onStop();
    void onRunning();
    void onFirmwarePacket(const Bytes& payload);
    const Bytes* taskValue(const TaskId& task) const;
    void onTaskData(uint8_t streamId, const Bytes& payload);
    void onPropertyMessage(uint8_t id, const Bytes& payload);
    void propertyReply(uint8_t id, const Bytes& payload);
    void propertyStatus(uint8_t status);
    bool supports(const TaskId& task) const;

    NodeConfig m_config;
    NodeLink& m_link;
    std::optional<uint64_t> m_uid;
    bool m_reconnected = false;
    bool m_announced = false;
    std::optional<Task> m_task;
};

// A key field of 32 bytes: the key, a NUL when shorter, zeros; and back, up to the first NUL.
Bytes keyField(const std::string& key);
std::string keyFromField(const uint8_t* field);

Bytes taskIdBytes(const TaskId& task);
TaskId taskIdFromBytes(const uint8_t* bytes);

// The bootloader's one node for the application node `application`: the write task of the
// configured packet size, and the switched node's serial number, hardware and firmware as values
// of the older generation's identity tasks.
NodeConfig bootloaderNode(const NodeConfig& application, const BootloaderConfig& bootloader);

} // namespace OndrixUsbLibrary::Simulator
