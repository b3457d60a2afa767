#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/Storage/ITcpServer.h>

namespace Ondrix::Storage {

// The root of OndrixStorage: hands out the process's one TCP server.
struct ILibrary : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("d3a86f72-550a-4b07-8e1d-5a85fb5ec09e");

    // slot 3: the same server to every call, with a new reference.
    virtual int32_t getTcpServer(ITcpServer** server) = 0;

protected:
    ~ILibrary() = default;
};

} // namespace Ondrix::Storage

namespace Ondrix::InterfaceContract::Details {
template <class Core> struct Forwarder<Storage::ILibrary, Core> : Forwarder<Storage::ILibrary::Base, Core> {
    int32_t getTcpServer(Storage::ITcpServer** server) override {
        return this->call([&](auto& impl) { impl.getTcpServer(server); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
