/*
 * Carries property requests and replies as typed calls between the cotask and the interop. A
 * request goes through IHostToDevice to the interop, which makes a packet of it for the device's
 * receiver. A packet coming back enters through IConnection and reaches the cotask as an
 * IDeviceToHost call on the read thread. The Forwarder specialisations join the interfaces to the
 * classes that implement them; the result code comes from the forwarder's call, since the
 * implementing methods return nothing.
 */
#pragma once
// The interfaces between a property cotask, its interop and the running task. They stay inside
// the library.

#include "properties/PropertyMessages.h"

#include <Ondrix/DeviceNetwork/IDataReceiver.h>
#include <Ondrix/InterfaceContract/IInterface.h>

namespace Ondrix::DeviceNetwork::Interop {

// A task's receiver of the device's packets that also learns the task's receiver to the device.
struct IConnection : IDataReceiver {
    using Base = IDataReceiver;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("d1761312-d6eb-41f6-9733-9388d7906238");

    // Comes after construction because the task's receiver is known only once the task starter has
    // been handed this connection.
    virtual int32_t setDeviceReceiver(IDataReceiver* receiver) = 0;

protected:
    // Protected and not virtual, so outside code cannot delete an object through this interface;
    // references held in InterfacePtr are the way to own one.
    ~IConnection() = default;
};

} // namespace Ondrix::DeviceNetwork::Interop

namespace Ondrix::DeviceNetwork::Tasks::Default::PropertyManager {

// The host's messages, each one task packet.
struct IHostToDevice : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("83bb7ad1-8da3-43cb-9bb9-653d3032c2f3");

    virtual int32_t command(uint8_t value) = 0;
    virtual int32_t getKey(uint32_t index) = 0;
    // The key travels as the full 32-byte field: it ends at the first NUL, or at the field's end
    // when it has 32 bytes.
    virtual int32_t getProperty(const KeyField* key) = 0;
    virtual int32_t setPropertyHeader(const PropertyHeader* header) = 0;
    // A part has no length of its own, so the size in the header tells how much of the last one
    // counts. A value of 300 bytes takes three parts, 128 + 128 + 44, and the third has 84 bytes
    // that do not belong to the value.
    virtual int32_t setPropertyPart(const PropertyPart* part) = 0;
    virtual int32_t deleteProperty(const KeyField* key) = 0;

protected:
    ~IHostToDevice() = default;
};

// The device's replies.
struct IDeviceToHost : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("949ccb37-2660-4d0e-b5ed-b49d657fb293");

    // Replies carry no request number, so only their kind and order of arrival tie them to a
    // request.
    virtual int32_t status(uint8_t value) = 0;
    virtual int32_t propertyHeader(const PropertyHeader* header) = 0;
    virtual int32_t propertyPart(const PropertyPart* part) = 0;
    virtual int32_t key(const KeyField* key) = 0;

protected:
    ~IDeviceToHost() = default;
};

} // namespace Ondrix::DeviceNetwork::Tasks::Default::PropertyManager

namespace Ondrix::InterfaceContract::Details {

// Deriving from the forwarder of Base brings in the methods of IDataReceiver; only the added
// method is forwarded here.
template <class Core>
struct Forwarder<DeviceNetwork::Interop::IConnection, Core>
    : Forwarder<DeviceNetwork::Interop::IConnection::Base, Core> {
    int32_t setDeviceReceiver(DeviceNetwork::Interop::IDataReceiver* receiver) override {
        return this->call([&](auto& impl) { impl.setDeviceReceiver(receiver); });
    }
};

// A method added to IHostToDevice needs an override here too, or the forwarder stays abstract and
// cannot be instantiated.
template <class Core>
struct Forwarder<DeviceNetwork::Tasks::Default::PropertyManager::IHostToDevice, Core>
    : Forwarder<DeviceNetwork::Tasks::Default::PropertyManager::IHostToDevice::Base, Core> {
    using KeyField = DeviceNetwork::Tasks::Default::PropertyManager::KeyField;
    using PropertyHeader = DeviceNetwork::Tasks::Default::PropertyManager::PropertyHeader;
    using PropertyPart = DeviceNetwork::Tasks::Default::PropertyManager::PropertyPart;
    int32_t command(uint8_t value) override {
        return this->call([&](auto& impl) { impl.command(value); });
    }
    int32_t getKey(uint32_t index) override {
        return this->call([&](auto& impl) { impl.getKey(index); });
    }
    int32_t getProperty(const KeyField* key) override {
        return this->call([&](auto& impl) { impl.getProperty(key); });
    }
    int32_t setPropertyHeader(const PropertyHeader* header) override {
        return this->call([&](auto& impl) { impl.setPropertyHeader(header); });
    }
    int32_t setPropertyPart(const PropertyPart* part) override {
        return this->call([&](auto& impl) { impl.setPropertyPart(part); });
    }
    int32_t deleteProperty(const KeyField* key) override {
        return this->call([&](auto& impl) { impl.deleteProperty(key); });
    }
};

// The generic lambdas find the method on the implementing object by name, so renaming one in
// Cotask without its line here stops the build.
template <class Core>
struct Forwarder<DeviceNetwork::Tasks::Default::PropertyManager::IDeviceToHost, Core>
    : Forwarder<DeviceNetwork::Tasks::Default::PropertyManager::IDeviceToHost::Base, Core> {
    using KeyField = DeviceNetwork::Tasks::Default::PropertyManager::KeyField;
    using PropertyHeader = DeviceNetwork::Tasks::Default::PropertyManager::PropertyHeader;
    using PropertyPart = DeviceNetwork::Tasks::Default::PropertyManager::PropertyPart;
    int32_t status(uint8_t value) override {
        return this->call([&](auto& impl) { impl.status(value); });
    }
    int32_t propertyHeader(const PropertyHeader* header) override {
        return this->call([&](auto& impl) { impl.propertyHeader(header); });
    }
    int32_t propertyPart(const PropertyPart* part) override {
        return this->call([&](auto& impl) { impl.propertyPart(part); });
    }
    int32_t key(const KeyField* key) override {
        return this->call([&](auto& impl) { impl.key(key); });
    }
};

} // namespace Ondrix::InterfaceContract::Details
