#include "Library.h"

#include "RemoteStorageClient.h"
#include "UwpLocalStorageClient.h"

#include <Ondrix/Platform/AppModel.h>

namespace Ondrix::StorageClient {

namespace {

void handOut(IStorage** out, InterfaceContract::InterfacePtr<IStorage> storage) {
    if (*out != nullptr)
        (*out)->release();
    *out = storage.detach();
}

void checkOut(IStorage** out) {
    if (out == nullptr)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null out pointer");
}

} // namespace

Library::Library() : m_broker(Platform::AppServiceBroker::instance()) {}

Library::Library(Platform::AppServiceBroker& broker) : m_broker(broker) {}

void Library::createRemoteStorage(InterfaceContract::ArrayIn<char> host, int32_t port, IStorage** storage) {
    checkOut(storage);
    if (host.data == nullptr && host.size != 0)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null host with a length");
    auto* client = new RemoteStorageClient(InterfaceContract::toString(host), port);
    handOut(storage, client->asInterface<IStorage>());
}

void Library::createLocalStorage(IStorage** storage) {
    checkOut(storage);
    InterfaceContract::InterfacePtr<IStorage> made;
    try {
        auto* client = new UwpLocalStorageClient(m_broker);
        made = client->asInterface<IStorage>();
    } catch (const std::exception& error) {
        Platform::debugOutput(std::string("UwpLocalStorageClient: ") + error.what() + "\r\n");
    } catch (...) {
        Platform::debugOutput("UwpLocalStorageClient: unknown error\r\n");
    }
    handOut(storage, std::move(made));
}

} // namespace Ondrix::StorageClient
