#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>

namespace Ondrix::Storage {

// The storage service's TCP server: one process-wide server that hosts start and stop.
struct ITcpServer : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("f612875c-df31-437c-a8c5-bf72613feef1");

    // slot 3: binds and serves; succeeds at once on a running server.
    virtual int32_t start() = 0;
    // slot 4: stops serving and waits for the serve thread; nothing on a stopped server.
    virtual int32_t stop() = 0;
    // slot 5: the port of the last successful start, 0 before the first.
    virtual int32_t getPort(int32_t* port) = 0;

protected:
    ~ITcpServer() = default;
};

} // namespace Ondrix::Storage

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<Storage::ITcpServer, Core> : Forwarder<Storage::ITcpServer::Base, Core> {
    int32_t start() override {
        return this->call([&](auto& impl) { impl.start(); });
    }
    int32_t stop() override {
        return this->call([&](auto& impl) { impl.stop(); });
    }
    int32_t getPort(int32_t* port) override {
        return this->call([&](auto& impl) { impl.getPort(port); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
