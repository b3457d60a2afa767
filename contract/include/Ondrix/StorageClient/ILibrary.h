#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>
#include <Ondrix/StorageClient/IStorage.h>

namespace Ondrix::StorageClient {

// The root of OndrixStorageClient: storage over the TCP server or the local app service.
struct ILibrary : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("85abab02-be0f-4836-9c1c-3c730bbd0251");

    // slot 3
    virtual int32_t createRemoteStorage(InterfaceContract::ArrayIn<char> host, int32_t port,
                                        IStorage** storage) = 0;
    // slot 4: succeeds with null in the out pointer when the service cannot be reached.
    virtual int32_t createLocalStorage(IStorage** storage) = 0;

protected:
    ~ILibrary() = default;
};

} // namespace Ondrix::StorageClient

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<StorageClient::ILibrary, Core> : Forwarder<StorageClient::ILibrary::Base, Core> {
    int32_t createRemoteStorage(ArrayIn<char> host, int32_t port,
                                StorageClient::IStorage** storage) override {
        return this->call([&](auto& impl) { impl.createRemoteStorage(host, port, storage); });
    }
    int32_t createLocalStorage(StorageClient::IStorage** storage) override {
        return this->call([&](auto& impl) { impl.createLocalStorage(storage); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
