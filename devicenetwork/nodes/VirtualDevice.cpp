#include "nodes/VirtualDevice.h"

#include "link/StreamBlender.h"
#include "nodes/DeviceBox.h"

#include <algorithm>

namespace Ondrix::DeviceNetwork {

VirtualDevice::VirtualDevice(InteropVersion version, uint8_t depth, NodeUid nodeUid, OutgoingStream& outgoing,
                             InterfaceContract::InterfacedObjectRef<DeviceBox> deviceBox,
                             PhysicalDevice* physicalDevice)
    : m_version(version), m_depth(depth), m_nodeUid(nodeUid), m_outgoing(&outgoing),
      m_physicalDevice(physicalDevice), m_deviceBox(std::move(deviceBox)), m_log(nodeUid) {}

VirtualDevice::~VirtualDevice() {
    m_log.trace("destroyed virtual device");
    closeNode();
}

void VirtualDevice::onConnectResponse(uint64_t sessionId, NodeUid parentUid, uint32_t promisedTaskCount) {
    m_promisedTaskCount = promisedTaskCount;
    m_parentUid = parentUid;
    m_sessionId.store(sessionId);
    m_log.debug("Connect response: session id = 0x{:X} parent id 0x{:X} tasks {}", sessionId, parentUid,
                promisedTaskCount);
}

void VirtualDevice::onSupportedTask(const TaskId& task) {
    if (!isConnected()) {
        m_log.trace("Supported task before connect");
        return;
    }
    m_log.debug("Supported task: {}", task);
    {
        std::lock_guard<std::mutex> lock(m_tasksMutex);
        if (m_supportedTasks.size() >= m_promisedTaskCount) {
            m_log.error("This taskId {} overflow promisedCount", task);
            return;
        }
        if (std::find(m_supportedTasks.begin(), m_supportedTasks.end(), task) != m_supportedTasks.end()) {
            m_log.error("Receive already handled taskId {}", task);
            return;
        }
        m_supportedTasks.push_back(task);
    }
    if (isComplete()) {
        m_log.debug("Node receive all tasks");
        m_deviceBox->addNode(*this);
    }
}

bool VirtualDevice::isComplete() const {
    std::lock_guard<std::mutex> lock(m_tasksMutex);
    return m_promisedTaskCount > 0 && m_supportedTasks.size() == m_promisedTaskCount &&
           m_sessionId.load() == m_nodeUid;
}

std::vector<TaskId> VirtualDevice::supportedTasks() const {
    std::lock_guard<std::mutex> lock(m_tasksMutex);
    return m_supportedTasks;
}

bool VirtualDevice::supportsTask(const TaskId& task) const {
    std::lock_guard<std::mutex> lock(m_tasksMutex);
    return std::find(m_supportedTasks.begin(), m_supportedTasks.end(), task) != m_supportedTasks.end();
}

bool VirtualDevice::push(uint8_t kind, const uint8_t* payload, uint32_t size) {
    std::lock_guard<std::mutex> lock(m_linkMutex);
    return m_outgoing != nullptr && m_outgoing->push(kind, payload, size);
}

void VirtualDevice::closeNode() {
    if (!isComplete())
        return;
    m_sessionId.store(0);
}

void VirtualDevice::detachFromLink() {
    std::lock_guard<std::mutex> lock(m_linkMutex);
    m_outgoing = nullptr;
    m_physicalDevice = nullptr;
}

PhysicalDevice* VirtualDevice::physicalDevice() const {
    std::lock_guard<std::mutex> lock(m_linkMutex);
    return m_physicalDevice;
}

} // namespace Ondrix::DeviceNetwork
