#pragma once

#include "link/BlenderInterfaces.h"
#include "logging/Logging.h"
#include "nodes/NodeTypes.h"

#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Ondrix::DeviceNetwork {

class DeviceBox;
class PhysicalDevice;

// One connected node: what its Connect and ConnectResponse said, its supported tasks, and the
// outgoing queue of its address. Made by Connect, entered in the node table once complete.
class VirtualDevice : public InterfaceContract::InterfacedObject {
public:
    VirtualDevice(InteropVersion version, uint8_t depth, NodeUid nodeUid, OutgoingStream& outgoing,
                  InterfaceContract::InterfacedObjectRef<DeviceBox> deviceBox,
                  PhysicalDevice* physicalDevice);
    ~VirtualDevice() override;

    // The handshake, on the read thread.
    void onConnectResponse(uint64_t sessionId, NodeUid parentUid, uint32_t promisedTaskCount);
    void onSupportedTask(const TaskId& task);

    // Connected: a ConnectResponse was accepted and the node has not ended.
    bool isConnected() const { return m_sessionId.load() != 0; }
    // All promised task kinds received, and the session id is the NodeUid.
    bool isComplete() const;

    InteropVersion version() const { return m_version; }
    uint8_t depth() const { return m_depth; }
    NodeUid nodeUid() const { return m_nodeUid; }
    uint64_t sessionId() const { return m_sessionId.load(); }
    NodeUid parentUid() const { return m_parentUid; }
    std::vector<TaskId> supportedTasks() const;
    bool supportsTask(const TaskId& task) const;

    // Queues a packet to the node's address; false when the queue refused it or the node has left
    // its link.
    bool push(uint8_t kind, const uint8_t* payload, uint32_t size);

    // Ends a complete node (its session id becomes 0); others are left as they are.
    void closeNode();
    // The address no longer carries this node: later pushes go nowhere.
    void detachFromLink();

    PhysicalDevice* physicalDevice() const;
    DeviceBox& deviceBox() const { return *m_deviceBox; }
    const CustomLogger& log() const { return m_log; }

private:
    const InteropVersion m_version;
    const uint8_t m_depth;
    const NodeUid m_nodeUid;
    // Written on the read thread before the node enters the table; callers reach it only through
    // the table, so they see them filled.
    std::atomic<uint64_t> m_sessionId{0};
    NodeUid m_parentUid = 0;
    uint32_t m_promisedTaskCount = 0;
    std::vector<TaskId> m_supportedTasks;
    mutable std::mutex m_tasksMutex;

    mutable std::mutex m_linkMutex;
    OutgoingStream* m_outgoing;
    PhysicalDevice* m_physicalDevice;

    InterfaceContract::InterfacedObjectRef<DeviceBox> m_deviceBox;
    CustomLogger m_log;
};

} // namespace Ondrix::DeviceNetwork
