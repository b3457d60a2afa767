#pragma once

#include <Ondrix/DeviceNetwork/IDataReceiver.h>
#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

namespace Ondrix::DeviceNetwork {

class PhysicalDevice;
class VirtualDevice;

namespace Interop {
// A packet the task could not take; its text reads "Unknown exception".
class WriteBufferOverflowException : public std::exception {
public:
    const char* what() const noexcept override { return "Unknown exception"; }
};
} // namespace Interop

// The running task of a node, and the receiver through which its caller sends packets to the
// device. The caller's reference is the only one after the start: releasing it stops the task.
class TaskContext : public InterfaceContract::InterfacedObject {
public:
    TaskContext(const TaskId& taskId, InterfaceContract::InterfacedObjectRef<VirtualDevice> node,
                InterfaceContract::InterfacePtr<Interop::IDataReceiver> fromDevice);
    ~TaskContext() override;

    // Interop::IDataReceiver: sends the packet to the device.
    void receivePacket(Interop::Packet packet);

    const TaskId& taskId() const { return m_taskId; }
    bool isFinished() const { return m_finished.load(); }

    // The node's side, under the node's task lock: the task has ended; answers the caller's
    // receiver for the node to release once it has let go of its lock.
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> finish();
    // The caller's receiver for one delivery.
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> fromDevice() const;
    // The launch failed, or the task never became the node's: nothing to stop.
    void markStopped() { m_stopped.store(true); }
    // Keeps the device open while the task runs, even if the network drops it.
    void holdDevice(std::shared_ptr<PhysicalDevice> device);
    void releaseDevice();

    InterfaceContract::Details::InterfaceEntry<Interop::IDataReceiver, TaskContext> m_receiverEntry{this};

private:
    void stopTask();

    const TaskId m_taskId;
    InterfaceContract::InterfacedObjectRef<VirtualDevice> m_node;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_stopped{false};
    // Serialises writes with the stop.
    std::mutex m_mutex;
    mutable std::mutex m_receiverMutex;
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> m_fromDevice;
    std::mutex m_holdMutex;
    std::shared_ptr<PhysicalDevice> m_deviceHold;
};

} // namespace Ondrix::DeviceNetwork
