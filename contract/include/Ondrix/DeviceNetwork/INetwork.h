/*
 * Lets a caller read one device network and start work on its nodes through a fixed table of
 * virtual methods, and adapts an implementation class to that table. A caller takes a handle from
 * getNodes and passes it to the node methods, which either fill an out parameter or start a task
 * and give back an interface for talking to it. The forwarder hands the arguments of a call
 * unchanged to the implementation's method of the same name, and the status that call produces
 * goes back to the caller.
 */
#pragma once

#include <Ondrix/DeviceNetwork/IPropertyCotask.h>
#include <Ondrix/DeviceNetwork/Types.h>
#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>

namespace Ondrix::DeviceNetwork {

namespace Interop {
// A declaration is enough because only pointers to it pass through here; code that calls
// receivePacket has to include IDataReceiver.h. It must stay in the nested namespace of the
// definition, or it would name a different type.
struct IDataReceiver;
}
struct ISynchronousConnection;

// One device network: its change counter, USB device ids, nodes, tasks and node properties.
// Interface arguments hand one reference over; out pointers release what they held before.
struct INetwork : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("4cb2369c-7a66-4e85-9a0c-dbc89fc1c75e");

    // slot 3
    virtual int32_t getUpdateId(uint32_t* updateId) = 0;
    // slot 4
    virtual int32_t getDeviceIds(InterfaceContract::ArrayOut<UsbDeviceId> ids) = 0;
    // slot 5: the handles of all nodes, ascending.
    virtual int32_t getNodes(InterfaceContract::ArrayOut<uint32_t> nodes) = 0;
    // slot 6
    virtual int32_t nodeGetStatus(NodeHandle node, NodeStatus* status) = 0;
    // slot 7
    virtual int32_t nodeIsTaskSupported(NodeHandle node, const TaskId* task,
                                        InterfaceContract::Bool* supported) = 0;
    // slot 8
    virtual int32_t nodeGetParent(NodeHandle node, NodeHandle* parent) = 0;
    // slot 9
    virtual int32_t nodeGetPhysicalPath(NodeHandle node, InterfaceContract::ArrayOut<char> path) = 0;
    // slot 10
    virtual int32_t nodeStartTask(NodeHandle node, const TaskId* task, Interop::IDataReceiver* fromDevice,
                                  Interop::IDataReceiver** toDevice) = 0;
    // slot 11
    virtual int32_t nodeStartSynchronousTask(NodeHandle node, const TaskId* task,
                                             ISynchronousConnection** connection) = 0;
    // slot 12
    virtual int32_t nodeGetStringProperty(NodeHandle node, InterfaceContract::ArrayIn<char> key,
                                          InterfaceContract::ArrayOut<char> value) = 0;
    // slot 13
    virtual int32_t nodeGetBinaryProperty(NodeHandle node, InterfaceContract::ArrayIn<char> key,
                                          InterfaceContract::ArrayOut<uint8_t> value) = 0;
    // slot 14
    virtual int32_t nodeStartPropertyTask(NodeHandle node, IPropertyCotask** task) = 0;

protected:
    // Protected and not virtual: nobody can delete a network through this interface, and the
    // destructor takes no place in the method table. The slot numbers depend on that and on the
    // declaration order; a method inserted after slot 5 would move nodeGetStatus from 6 to 7 and
    // shift the rest with it.
    ~INetwork() = default;
};

} // namespace Ondrix::DeviceNetwork

namespace Ondrix::InterfaceContract::Details {
// Inherits the forwarder of Base, so overrides build up along the interface chain. The lambdas
// drop whatever the implementation's method returns, so the int32_t comes from call alone. They
// capture the parameters by reference and are therefore valid only until the override returns.
template <class Core>
struct Forwarder<DeviceNetwork::INetwork, Core> : Forwarder<DeviceNetwork::INetwork::Base, Core> {
    using NodeHandle = DeviceNetwork::NodeHandle;
    using TaskId = DeviceNetwork::TaskId;

    int32_t getUpdateId(uint32_t* updateId) override {
        return this->call([&](auto& impl) { impl.getUpdateId(updateId); });
    }
    int32_t getDeviceIds(ArrayOut<DeviceNetwork::UsbDeviceId> ids) override {
        return this->call([&](auto& impl) { impl.getDeviceIds(ids); });
    }
    int32_t getNodes(ArrayOut<uint32_t> nodes) override {
        return this->call([&](auto& impl) { impl.getNodes(nodes); });
    }
    int32_t nodeGetStatus(NodeHandle node, DeviceNetwork::NodeStatus* status) override {
        return this->call([&](auto& impl) { impl.nodeGetStatus(node, status); });
    }
    // The answer travels in supported, apart from the returned status, so a task that is not
    // supported can be told from a call that failed.
    int32_t nodeIsTaskSupported(NodeHandle node, const TaskId* task, Bool* supported) override {
        return this->call([&](auto& impl) { impl.nodeIsTaskSupported(node, task, supported); });
    }
    int32_t nodeGetParent(NodeHandle node, NodeHandle* parent) override {
        return this->call([&](auto& impl) { impl.nodeGetParent(node, parent); });
    }
    int32_t nodeGetPhysicalPath(NodeHandle node, ArrayOut<char> path) override {
        return this->call([&](auto& impl) { impl.nodeGetPhysicalPath(node, path); });
    }
    // The same receiver interface serves both directions: the caller supplies fromDevice for
    // incoming packets and gets toDevice for outgoing ones. No reference is added or released at
    // this point; the pointers go on as they came.
    int32_t nodeStartTask(NodeHandle node, const TaskId* task,
                          DeviceNetwork::Interop::IDataReceiver* fromDevice,
                          DeviceNetwork::Interop::IDataReceiver** toDevice) override {
        return this->call([&](auto& impl) { impl.nodeStartTask(node, task, fromDevice, toDevice); });
    }
    int32_t nodeStartSynchronousTask(NodeHandle node, const TaskId* task,
                                     DeviceNetwork::ISynchronousConnection** connection) override {
        return this->call([&](auto& impl) { impl.nodeStartSynchronousTask(node, task, connection); });
    }
    int32_t nodeGetStringProperty(NodeHandle node, ArrayIn<char> key, ArrayOut<char> value) override {
        return this->call([&](auto& impl) { impl.nodeGetStringProperty(node, key, value); });
    }
    int32_t nodeGetBinaryProperty(NodeHandle node, ArrayIn<char> key, ArrayOut<uint8_t> value) override {
        return this->call([&](auto& impl) { impl.nodeGetBinaryProperty(node, key, value); });
    }
    int32_t nodeStartPropertyTask(NodeHandle node, DeviceNetwork::IPropertyCotask** task) override {
        return this->call([&](auto& impl) { impl.nodeStartPropertyTask(node, task); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
