#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>

namespace Ondrix::InterfaceContract {

// Given by a host to getLibraryInterface; the library calls unload() once its last object is gone.
struct ILibraryUnloader : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("9154edf5-09e7-45a7-99d9-6380659fa6f2");

    virtual int32_t unload() = 0;

protected:
    ~ILibraryUnloader() = default;
};

namespace Details {
template <class Core> struct Forwarder<ILibraryUnloader, Core> : Forwarder<IInterface, Core> {
    int32_t unload() override {
        return this->call([](auto& impl) { impl.unload(); });
    }
};
} // namespace Details

} // namespace Ondrix::InterfaceContract
