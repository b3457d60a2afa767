/*
 * Starts firmware updates, sets device keys, reads node identities and switches nodes to their
 * bootloader, all on a network the caller passes in. Results come back through out pointers, while
 * the returned int32 tells whether the call itself failed. The Forwarder specialisation routes the
 * slots to the implementation object through call(), so no exception crosses the boundary. Objects
 * handed out, a session or a device info, are counted interfaces that the caller ends with
 * release().
 */
#pragma once

#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/DeviceUpdate/IDeviceInfo.h>
#include <Ondrix/DeviceUpdate/IDeviceUpdateSession.h>
#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>

namespace Ondrix::DeviceUpdate {

// The root of OndrixDeviceUpdate. Every INetwork argument hands one reference over, which the
// operation releases before it returns.
struct ILibrary : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("5c7497e1-1d1e-4e9a-92cb-ad5de999e739");

    // slot 3
    virtual int32_t beginDeviceUpdate(DeviceNetwork::INetwork* network,
                                      InterfaceContract::ArrayIn<char> serialNumber,
                                      InterfaceContract::ArrayIn<uint8_t> image,
                                      IDeviceUpdateSession** session) = 0;
    // slot 4
    virtual int32_t setEncryptionKey(DeviceNetwork::INetwork* network,
                                     InterfaceContract::ArrayIn<char> serialNumber,
                                     InterfaceContract::ArrayIn<uint8_t> key,
                                     InterfaceContract::Bool* done) = 0;
    // slot 5: null in the out pointer when there is nothing to ask.
    virtual int32_t getDeviceInfo(DeviceNetwork::INetwork* network, DeviceNetwork::NodeHandle node,
                                  IDeviceInfo** info) = 0;
    // slot 6
    virtual int32_t getLastError(InterfaceContract::ArrayOut<char> text) = 0;
    // slot 7: 0 in the out handle when the device did not come back.
    virtual int32_t switchToBootloader(DeviceNetwork::INetwork* network, DeviceNetwork::NodeHandle node,
                                       DeviceNetwork::NodeHandle* bootloaderNode) = 0;

protected:
    ~ILibrary() = default;
};

} // namespace Ondrix::DeviceUpdate

namespace Ondrix::InterfaceContract::Details {
// The chain of Forwarder bases ends in Core, which provides call() and slots 0 to 2. As that base
// depends on a template parameter, call is only found when written as this->call.
template <class Core>
struct Forwarder<DeviceUpdate::ILibrary, Core> : Forwarder<DeviceUpdate::ILibrary::Base, Core> {
    using INetwork = DeviceNetwork::INetwork;
    using NodeHandle = DeviceNetwork::NodeHandle;

    // Neither adds nor releases a reference on network: the implementation has to take over the
    // handed one and let go of it on its exception paths too.
    int32_t beginDeviceUpdate(INetwork* network, ArrayIn<char> serialNumber, ArrayIn<uint8_t> image,
                              DeviceUpdate::IDeviceUpdateSession** session) override {
        return this->call([&](auto& impl) { impl.beginDeviceUpdate(network, serialNumber, image, session); });
    }
    int32_t setEncryptionKey(INetwork* network, ArrayIn<char> serialNumber, ArrayIn<uint8_t> key,
                             Bool* done) override {
        return this->call([&](auto& impl) { impl.setEncryptionKey(network, serialNumber, key, done); });
    }
    // A success code does not promise an object, so callers must test the info pointer as well.
    int32_t getDeviceInfo(INetwork* network, NodeHandle node, DeviceUpdate::IDeviceInfo** info) override {
        return this->call([&](auto& impl) { impl.getDeviceInfo(network, node, info); });
    }
    // Takes no network, so no reference changes hands here.
    int32_t getLastError(ArrayOut<char> text) override {
        return this->call([&](auto& impl) { impl.getLastError(text); });
    }
    // Callers must check both the code and the handle: a successful call can still leave 0, which
    // names no node.
    int32_t switchToBootloader(INetwork* network, NodeHandle node, NodeHandle* bootloaderNode) override {
        return this->call([&](auto& impl) { impl.switchToBootloader(network, node, bootloaderNode); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
