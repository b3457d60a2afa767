// The root object of OndrixStorageClient: makes remote and local storage clients.
#pragma once

#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/Platform/AppServiceBroker.h>
#include <Ondrix/StorageClient/ILibrary.h>

namespace Ondrix::StorageClient {

class Library : public InterfaceContract::InterfacedObject {
public:
    // Local clients connect through the process's broker, where the library registers the storage
    // service.
    Library();
    // Local clients connect through the given broker, which must outlive them and serves what its
    // owner registered (tests).
    explicit Library(Platform::AppServiceBroker& broker);

    // A client for the TCP server at host (dotted IPv4) and port; connects only when used.
    void createRemoteStorage(InterfaceContract::ArrayIn<char> host, int32_t port, IStorage** storage);
    // A client of the local storage service, or null (and still success) when the service cannot
    // be reached: hosts test the result before using it.
    void createLocalStorage(IStorage** storage);

    InterfaceContract::Details::InterfaceEntry<ILibrary, Library> m_libraryEntry{this};

private:
    Platform::AppServiceBroker& m_broker;
};

} // namespace Ondrix::StorageClient
