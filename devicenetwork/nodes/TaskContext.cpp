#include "nodes/TaskContext.h"

#include "logging/Logging.h"
#include "nodes/VirtualDevice.h"

#include <stdexcept>

namespace Ondrix::DeviceNetwork {

TaskContext::TaskContext(const TaskId& taskId, InterfaceContract::InterfacedObjectRef<VirtualDevice> node,
                         InterfaceContract::InterfacePtr<Interop::IDataReceiver> fromDevice)
    : m_taskId(taskId), m_node(std::move(node)), m_fromDevice(std::move(fromDevice)) {}

TaskContext::~TaskContext() {
    deviceNetworkLogger().info("TaskContext::~TaskContext() this = {:x}", reinterpret_cast<uintptr_t>(this));
    stopTask();
    // A device that answers Run for the stop before it reports the stopped task Finished: the node
    // must not keep referring to this context.
    m_node->endTaskOf(*this);
    releaseDevice();
}

void TaskContext::receivePacket(Interop::Packet packet) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_finished.load())
        throw std::runtime_error("Task is finished");
    m_node->writeTaskPacket(packet);
}

InterfaceContract::InterfacePtr<Interop::IDataReceiver> TaskContext::finish() {
    m_finished.store(true);
    std::lock_guard<std::mutex> lock(m_receiverMutex);
    return std::move(m_fromDevice);
}

InterfaceContract::InterfacePtr<Interop::IDataReceiver> TaskContext::fromDevice() const {
    std::lock_guard<std::mutex> lock(m_receiverMutex);
    return m_fromDevice;
}

void TaskContext::holdDevice(std::shared_ptr<PhysicalDevice> device) {
    std::lock_guard<std::mutex> lock(m_holdMutex);
    m_deviceHold = std::move(device);
}

void TaskContext::releaseDevice() {
    std::shared_ptr<PhysicalDevice> hold;
    {
        std::lock_guard<std::mutex> lock(m_holdMutex);
        hold.swap(m_deviceHold);
    }
    // The last hold may tear the device down here (on the reaper if this is one of its threads).
}

void TaskContext::stopTask() {
    deviceNetworkLogger().info("TaskContext::stopTask()");
    // Both are released after the lock: a writer holds the receiver's lock while it waits for ours.
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> receiver;
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped.load())
            return;
        if (!m_finished.load())
            ended = m_node->stopTask();
        {
            std::lock_guard<std::mutex> receiverLock(m_receiverMutex);
            receiver = std::move(m_fromDevice);
        }
        m_stopped.store(true);
    }
}

} // namespace Ondrix::DeviceNetwork
