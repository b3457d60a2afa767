#pragma once

#include "usb/AbstractUsbManager.h"
#include "usb/IUsbObserver.h"

#include <Ondrix/DeviceNetwork/IDataReceiver.h>
#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/DeviceNetwork/ISynchronousConnection.h>
#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <memory>
#include <mutex>
#include <vector>

namespace Ondrix::DeviceNetwork {

class DeviceBox;
class PhysicalDevice;

// One device network: the USB devices of its ids, each opened with its two threads, and the node
// tree behind them. Follows arrivals and removals through the USB manager.
class Network : public InterfaceContract::InterfacedObject, public OndrixUsbLibrary::IUsbObserver {
public:
    // Registers with the manager and opens the devices already attached before it returns.
    Network(std::vector<UsbDeviceId> deviceIds, OndrixUsbLibrary::AbstractUsbManager& usbManager);
    ~Network() override;

    void devicesChanged() override { rescanDevices(); }
    // Drops devices that left or whose link failed, opens the new ones. One at a time.
    void rescanDevices();

    const std::vector<UsbDeviceId>& deviceIds() const { return m_deviceIds; }
    DeviceBox& deviceBox() { return *m_deviceBox; }
    // The paths of the devices in use, in order.
    std::vector<std::string> devicePaths() const;

    // Starts a task on a node (the launch handshake); the receiver that sends to the device, or
    // null. The caller's receiver is released before this returns; the task keeps its own.
    InterfaceContract::InterfacePtr<Interop::IDataReceiver>
    startTask(NodeHandle node, const TaskId& task,
              InterfaceContract::InterfacePtr<Interop::IDataReceiver> fromDevice);
    // A task behind a blocking connection, or null.
    InterfaceContract::InterfacePtr<ISynchronousConnection> startSynchronousTask(NodeHandle node,
                                                                                 const TaskId& task);
    // Whether the node lists the task; false for handle 0 and (logged) for a node not in the table.
    bool isTaskSupported(NodeHandle node, const TaskId& task);

    // INetwork.
    void getUpdateId(uint32_t* updateId);
    void getDeviceIds(InterfaceContract::ArrayOut<UsbDeviceId> ids);
    void getNodes(InterfaceContract::ArrayOut<uint32_t> nodes);
    void nodeGetStatus(NodeHandle node, NodeStatus* status);
    void nodeIsTaskSupported(NodeHandle node, const TaskId* task, InterfaceContract::Bool* supported);
    void nodeGetParent(NodeHandle node, NodeHandle* parent);
    void nodeGetPhysicalPath(NodeHandle node, InterfaceContract::ArrayOut<char> path);
    void nodeStartTask(NodeHandle node, const TaskId* task, Interop::IDataReceiver* fromDevice,
                       Interop::IDataReceiver** toDevice);
    void nodeStartSynchronousTask(NodeHandle node, const TaskId* task, ISynchronousConnection** connection);
    void nodeGetStringProperty(NodeHandle node, InterfaceContract::ArrayIn<char> key,
                               InterfaceContract::ArrayOut<char> value);
    void nodeGetBinaryProperty(NodeHandle node, InterfaceContract::ArrayIn<char> key,
                               InterfaceContract::ArrayOut<uint8_t> value);
    void nodeStartPropertyTask(NodeHandle node, IPropertyCotask** task);

    InterfaceContract::Details::InterfaceEntry<INetwork, Network> m_networkEntry{this};

private:
    // The node's cached value of a valid key; a failure after the key check is logged and thrown.
    std::vector<uint8_t> cachedProperty(NodeHandle node, InterfaceContract::ArrayIn<char> key);

    const std::vector<UsbDeviceId> m_deviceIds;
    OndrixUsbLibrary::AbstractUsbManager& m_usbManager;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<PhysicalDevice>> m_physicalDevices;
    InterfaceContract::InterfacedObjectRef<DeviceBox> m_deviceBox;
};

// Makes a network unless one of its ids is claimed by a live network; null (and a logged text)
// otherwise. Safe from any thread.
InterfaceContract::InterfacePtr<INetwork> createNetworkImpl(const std::vector<UsbDeviceId>& ids,
                                                            OndrixUsbLibrary::AbstractUsbManager& usbManager);

} // namespace Ondrix::DeviceNetwork
