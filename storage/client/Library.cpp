/*
 * Makes storage clients and hands them out as IStorage pointers. The two creators differ in how
 * failure shows: a remote client is made without contacting its server, so trouble appears at its
 * first use, while a local client connects in its constructor and a failure there becomes a null
 * result. Both check the out pointer before making anything.
 */
#include "client/Library.h"

#include "client/RemoteStorageClient.h"
#include "client/UwpLocalStorageClient.h"

#include "service/StorageServiceIdentity.h"

#include <Log/Log.h>
#include <Ondrix/Platform/AppModel.h>

namespace Ondrix::StorageClient {

namespace {
constexpr std::string_view kLogName = "storageclient";
} // namespace

// The library offers the storage service that its local clients reach.
Library::Library() : m_broker(Platform::AppServiceBroker::instance()) {
    Storage::registerStorageService(m_broker);
}

Library::Library(Platform::AppServiceBroker& broker) : m_broker(broker) {}

void Library::createRemoteStorage(InterfaceContract::ArrayIn<char> host, int32_t port, IStorage** storage) {
    InterfaceContract::requireOutPointer(storage);
    if (host.data == nullptr && host.size != 0)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null host with a length");
    auto* client = new RemoteStorageClient(InterfaceContract::toString(host), port);
    InterfaceContract::handOut(storage, client->asInterface<IStorage>());
}

void Library::createLocalStorage(IStorage** storage) {
    InterfaceContract::requireOutPointer(storage);
    // Stays empty when the client's constructor throws, so the hand-out at the end gives the
    // caller null and the reason goes to the log.
    InterfaceContract::InterfacePtr<IStorage> made;
    try {
        auto* client = new UwpLocalStorageClient(m_broker);
        made = client->asInterface<IStorage>();
    } catch (const std::exception& error) {
        OndrixFramework::Log::warning(kLogName,
                                      std::string("The local storage cannot be made: ") + error.what());
    } catch (...) {
        OndrixFramework::Log::warning(kLogName, "The local storage cannot be made: unknown error");
    }
    InterfaceContract::handOut(storage, std::move(made));
}

} // namespace Ondrix::StorageClient
