/*
 * Declares the root interface that turns a server address into an IUpdateServer, and the forwarder
 * that carries this call to the implementation and turns its exceptions into result codes.
 */
#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>
#include <Ondrix/UpdateClient/IUpdateServer.h>

namespace Ondrix::UpdateClient {

// The root of OndrixUpdateClient: one update server object per address.
struct ILibrary : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("1b6f7717-2296-42f0-b63e-0c1d9da2e408");

    // slot 3
    virtual int32_t getUpdateServer(InterfaceContract::ArrayIn<char> url, IUpdateServer** server) = 0;

protected:
    // Keeps callers from deleting through the interface; the reference count decides when the
    // object goes.
    ~ILibrary() = default;
};

} // namespace Ondrix::UpdateClient

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<UpdateClient::ILibrary, Core> : Forwarder<UpdateClient::ILibrary::Base, Core> {
    int32_t getUpdateServer(ArrayIn<char> url, UpdateClient::IUpdateServer** server) override {
        // Capturing by reference is sound because call() runs the lambda before it returns.
        return this->call([&](auto& impl) { impl.getUpdateServer(url, server); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
