/*
 * Gives access to the properties of a node by key while a property task runs, on top of the
 * finished check inherited from ICotask. A caller obtains it from INetwork::nodeStartPropertyTask,
 * can list the keys by index, and then reads, writes or deletes values by key. The forwarder
 * passes these calls to the implementation and inherits isTaskFinished from the forwarder of
 * ICotask.
 */
#pragma once

#include <Ondrix/DeviceNetwork/ICotask.h>

namespace Ondrix::DeviceNetwork {

// The property task of a node: its keys, string and binary values, and deletion.
struct IPropertyCotask : ICotask {
    using Base = ICotask;
    // Hides the iid inherited from ICotask, so the two interfaces keep separate identities
    // although one derives from the other.
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("81ea9312-f66e-4708-acd1-d40a3e6ef9aa");

    // slot 4: the key at index; empty past the last key.
    virtual int32_t getPropertyKey(uint32_t index, InterfaceContract::ArrayOut<char> key) = 0;
    // slot 5
    virtual int32_t getStringProperty(InterfaceContract::ArrayIn<char> key,
                                      InterfaceContract::ArrayOut<char> value) = 0;
    // slot 6
    virtual int32_t setStringProperty(InterfaceContract::ArrayIn<char> key,
                                      InterfaceContract::ArrayIn<char> value) = 0;
    // slot 7
    virtual int32_t getBinaryProperty(InterfaceContract::ArrayIn<char> key,
                                      InterfaceContract::ArrayOut<uint8_t> value) = 0;
    // slot 8
    virtual int32_t setBinaryProperty(InterfaceContract::ArrayIn<char> key,
                                      InterfaceContract::ArrayIn<uint8_t> value) = 0;
    // slot 9
    virtual int32_t deleteProperty(InterfaceContract::ArrayIn<char> key) = 0;

protected:
    // IInternalPropertyCotask continues this table at slot 10, so a method added after
    // deleteProperty would take that slot and push sendInternalCommand to 11.
    ~IPropertyCotask() = default;
};

} // namespace Ondrix::DeviceNetwork

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<DeviceNetwork::IPropertyCotask, Core>
    : Forwarder<DeviceNetwork::IPropertyCotask::Base, Core> {
    // Keys are listed by counting up from 0 until an empty one comes back: with two keys, indexes
    // 0 and 1 give them and index 2 gives the empty end mark.
    int32_t getPropertyKey(uint32_t index, ArrayOut<char> key) override {
        return this->call([&](auto& impl) { impl.getPropertyKey(index, key); });
    }
    int32_t getStringProperty(ArrayIn<char> key, ArrayOut<char> value) override {
        return this->call([&](auto& impl) { impl.getStringProperty(key, value); });
    }
    int32_t setStringProperty(ArrayIn<char> key, ArrayIn<char> value) override {
        return this->call([&](auto& impl) { impl.setStringProperty(key, value); });
    }
    int32_t getBinaryProperty(ArrayIn<char> key, ArrayOut<uint8_t> value) override {
        return this->call([&](auto& impl) { impl.getBinaryProperty(key, value); });
    }
    // Both arrays are input, so the returned status is all the caller learns about the write.
    int32_t setBinaryProperty(ArrayIn<char> key, ArrayIn<uint8_t> value) override {
        return this->call([&](auto& impl) { impl.setBinaryProperty(key, value); });
    }
    int32_t deleteProperty(ArrayIn<char> key) override {
        return this->call([&](auto& impl) { impl.deleteProperty(key); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
