/*
 * Declares the storage calls as pure virtual slots that return result codes, plus the forwarder
 * that implements those slots for a library object. A caller's call enters the forwarder, which
 * runs the implementation's method of the same name inside call(); a normal return becomes
 * S_OK_RESULT and an exception becomes a failure code with its text kept for the thread. Slot
 * order and signatures are the contract between separately built modules, so changing either
 * breaks existing callers.
 */
#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>

namespace Ondrix::StorageClient {

// Entries by group and key, all texts UTF-8.
struct IStorage : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("792d9d14-a2d2-42ad-aeec-7f8a6ba62bd0");

    // slot 3
    virtual int32_t read(InterfaceContract::ArrayIn<char> group, InterfaceContract::ArrayIn<char> key,
                         InterfaceContract::ArrayOut<char> value) = 0;
    // slot 4
    virtual int32_t write(InterfaceContract::ArrayIn<char> group, InterfaceContract::ArrayIn<char> key,
                          InterfaceContract::ArrayIn<char> data) = 0;
    // slot 5
    virtual int32_t remove(InterfaceContract::ArrayIn<char> group, InterfaceContract::ArrayIn<char> key) = 0;
    // slot 6: the key that follows key in the group.
    virtual int32_t next(InterfaceContract::ArrayIn<char> group, InterfaceContract::ArrayIn<char> key,
                         InterfaceContract::ArrayOut<char> following) = 0;
    // slot 7: whether the service answers.
    virtual int32_t exists(InterfaceContract::Bool* answers) = 0;

protected:
    // Protected and non-virtual: holders must give up a reference with release() instead of
    // deleting, and no destructor entry joins the numbered slots.
    ~IStorage() = default;
};

} // namespace Ondrix::StorageClient

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<StorageClient::IStorage, Core> : Forwarder<StorageClient::IStorage::Base, Core> {
    int32_t read(ArrayIn<char> group, ArrayIn<char> key, ArrayOut<char> value) override {
        // Whatever impl.read returns is dropped here, so an implementation can report failure only
        // by throwing.
        return this->call([&](auto& impl) { impl.read(group, key, value); });
    }
    int32_t write(ArrayIn<char> group, ArrayIn<char> key, ArrayIn<char> data) override {
        return this->call([&](auto& impl) { impl.write(group, key, data); });
    }
    int32_t remove(ArrayIn<char> group, ArrayIn<char> key) override {
        return this->call([&](auto& impl) { impl.remove(group, key); });
    }
    int32_t next(ArrayIn<char> group, ArrayIn<char> key, ArrayOut<char> following) override {
        return this->call([&](auto& impl) { impl.next(group, key, following); });
    }
    // The code tells whether the call itself worked; the yes or no travels separately through
    // answers.
    int32_t exists(Bool* answers) override {
        return this->call([&](auto& impl) { impl.exists(answers); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
