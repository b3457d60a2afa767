#pragma once

#include "link/BlenderInterfaces.h"
#include "link/LinkTypes.h"
#include "link/NodeTypes.h"
#include "logging/Logging.h"
#include "tasks/BlockingQueue.h"

#include <Ondrix/DeviceNetwork/IDataReceiver.h>
#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Ondrix::DeviceNetwork {

class DeviceBox;
class PhysicalDevice;
class TaskContext;

// One connected node: what its Connect and ConnectResponse said, its supported tasks, the
// outgoing queue of its address, and the task it runs. Made by Connect, entered in the node table
// once complete.
class VirtualDevice : public InterfaceContract::InterfacedObject {
public:
    VirtualDevice(InteropVersion version, uint8_t depth, NodeUid nodeUid, OutgoingStream& outgoing,
                  InterfaceContract::InterfacedObjectRef<DeviceBox> deviceBox,
                  std::weak_ptr<PhysicalDevice> physicalDevice);
    ~VirtualDevice() override;

    // The handshake, on the read thread.
    void onConnectResponse(uint64_t sessionId, NodeUid parentUid, uint32_t promisedTaskCount);
    void onSupportedTask(const TaskId& task);

    // A task's packets from the device, on the read thread.
    void onStatusTask(const TaskId& task, uint8_t status);
    void onBroadcast(const StreamBlock& block);
    void onData(uint8_t type, const uint8_t* payload, uint32_t size);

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

    // Starts a task: the launch handshake, then the receiver that sends the caller's packets to
    // the device, or null. Waits for the device's answer at most the launch time-out; never call it
    // on a device's read thread, which delivers that answer.
    InterfaceContract::InterfacePtr<Interop::IDataReceiver>
    startTask(const TaskId& task, InterfaceContract::InterfacePtr<Interop::IDataReceiver> fromDevice);
    bool hasCurrentTask() const;

    // For the task's context.
    // StatusTask Created, the device's answer, the echo of the write list, StatusTask Run.
    bool launch(const TaskId& task);
    // Launches StopTaskId; a stop that cannot be launched ends the task on the host at once and
    // answers the task's receiver, which the caller releases once it holds no lock: releasing it
    // takes the receiver's own locks, which its writers hold while they write to the task.
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> stopTask();
    // Sends a packet of the running task (its type and size must be in the write list); throws.
    void writeTaskPacket(const Interop::Packet& packet);
    // Ends the task on the host if `context` is still the current one.
    void endTaskOf(const TaskContext& context);

    // Queues a packet to the node's address; false when the queue refused it or the node has left
    // its link.
    bool push(uint8_t kind, const uint8_t* payload, uint32_t size);
    // Queues packets in order, as push would one by one, up to the first refused; answers how
    // many were queued (0 once the node has left its link).
    std::size_t push(const OutgoingPacket* packets, std::size_t count);

    // Ends a complete node (its task ends, a waiting launch fails, its session id becomes 0);
    // others are left as they are.
    void closeNode();
    // The address no longer carries this node: later pushes go nowhere.
    void detachFromLink();

    // The node's device, if it still exists.
    std::shared_ptr<PhysicalDevice> physicalDevice() const;
    DeviceBox& deviceBox() const { return *m_deviceBox; }
    const CustomLogger& log() const { return m_log; }

    // The node's property store as read once from the device and kept up to date by the sets of
    // its cotasks. The load runs at the node's first task start or first lookup, whichever comes
    // first, and never again; it answers false when the property task did not start or a read
    // failed (what was read stays).
    bool loadPropertiesCache();
    // Loads first if no load has started; a lookup while another thread loads waits for that
    // load as long as it makes progress. Throws "Error by loading properties cache" or
    // "Property <key> doesn't exist".
    std::vector<uint8_t> getCachedProperty(const std::string& key);
    void setCachedProperty(const std::string& key, std::vector<uint8_t> value);

private:
    // Under m_taskMutex: the current task ends on the host. Answers the caller's receiver, to be
    // released once the lock is let go (releasing it can end a connection whose lock a writer
    // holds while it waits for this one).
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> finishCurrentTaskLocked();
    void notifyTaskStatusLocked(uint8_t value);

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
    std::weak_ptr<PhysicalDevice> m_physicalDevice;

    // The running task: the current context, the streams the device announced for it, the one
    // place for the device's answer to a launch.
    mutable std::mutex m_taskMutex;
    TaskContext* m_currentTask = nullptr;
    std::vector<StreamBlock> m_readList;
    std::vector<StreamBlock> m_writeList;
    BlockingQueue<uint8_t> m_statusQueue{1};
    // Each received payload is delivered from here (read thread only).
    std::array<uint8_t, kMaxPayloadSize + 1> m_receiveBuffer{};

    enum class CacheState { NotLoaded, Loading, Loaded };
    // True when the caller is the one to run the load.
    bool claimCacheLoad();
    void finishCacheLoad();
    void noteCacheProgress();
    // False when the load made no progress within a reply time-out.
    bool waitForCacheLoad();

    // Held for map operations only, never while the load waits for the device.
    std::mutex m_cacheMutex;
    std::condition_variable m_cacheChanged;
    CacheState m_cacheState = CacheState::NotLoaded;
    uint64_t m_cacheProgress = 0;
    std::map<std::string, std::vector<uint8_t>> m_propertiesCache;

    InterfaceContract::InterfacedObjectRef<DeviceBox> m_deviceBox;
    CustomLogger m_log;
};

} // namespace Ondrix::DeviceNetwork
