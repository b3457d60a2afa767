/*
 * Answers app-service requests from the file store and keeps the background task alive meanwhile.
 * The run method takes the task's deferral, hooks cancellation, then subscribes to requests on the
 * trigger's connection. Each request message passes through handleRequest, which turns its strings
 * into one runStorageCommand call and the outcome into a reply value set. The mutex guards the
 * deferral and connection members, not the store work.
 */
#include "service/StorageService.h"

#include "store/StorageCommands.h"
#include "store/UwpStorage.h"

namespace Ondrix::Storage {

using InterfaceContract::InterfacedObjectRef;
using InterfaceContract::InterfacePtr;
using Platform::ValueSet;

namespace {

// Success and failure share one shape: "response" carries the value or the error text, so a client
// must check "status" to tell them apart.
ValueSet reply(const StorageOutcome& outcome) {
    ValueSet result;
    result.insert("status", std::string(outcome.success ? "success" : "failed"));
    result.insert("response", Platform::untilFirstZero(outcome.text));
    return result;
}

} // namespace

void StorageService::run(Platform::IBackgroundTaskInstance* taskInstance) {
    auto deferral = Platform::getDeferral(taskInstance);
    {
        // The deferral is stored before the cancel handler is added, since a cancellation arriving
        // earlier would find nothing to complete.
        std::lock_guard lock(m_mutex);
        m_taskDeferral = deferral;
    }
    // The handlers keep the service alive for as long as the broker holds them.
    InterfacedObjectRef<StorageService> self(this);
    Platform::addCanceled(taskInstance, [self](Platform::IBackgroundTaskInstance* sender,
                                               Platform::BackgroundTaskCancellationReason reason) {
        self->onCanceled(sender, reason);
    });
    auto connection = Platform::appServiceConnection(taskInstance);
    {
        std::lock_guard lock(m_mutex);
        m_connection = connection;
    }
    Platform::addRequestReceived(
        connection.get(),
        [self](Platform::IAppServiceConnection* sender, Platform::IAppServiceRequestReceivedEventArgs* args) {
            self->onRequestReceived(sender, args);
        });
}

void StorageService::onRequestReceived(Platform::IAppServiceConnection*,
                                       Platform::IAppServiceRequestReceivedEventArgs* args) {
    const auto deferral = Platform::getDeferral(args);
    const auto request = Platform::getRequest(args);
    ValueSet answer;
    try {
        // The store instance is obtained inside this try too, so a std::exception from it also
        // becomes a failed reply.
        answer = handleRequest(Platform::requestMessage(request.get()), UwpStorage::instance());
    } catch (const std::exception& e) {
        answer = reply(StorageOutcome{false, e.what()}); // the message itself could not be read
    }
    try {
        Platform::sendResponse(request.get(), answer);
    } catch (...) {
        // Completing the deferral below still tells the broker that no reply is coming.
    }
    Platform::complete(deferral.get());
}

void StorageService::onCanceled(Platform::IBackgroundTaskInstance*,
                                Platform::BackgroundTaskCancellationReason) {
    InterfacePtr<Platform::IDeferral> deferral;
    {
        std::lock_guard lock(m_mutex);
        // Taken out under the lock but completed after it is released, so the broker is not called
        // with the mutex held.
        deferral = std::move(m_taskDeferral);
    }
    if (deferral)
        Platform::complete(deferral.get());
}

ValueSet StorageService::handleRequest(const ValueSet& request, BasicStorage& store) {
    try {
        if (!request.hasKey("command"))
            return reply(runStorageCommand(store, StorageOperation::Exists, {}, {}, {})); // a ping
        // Key and group are looked up before the command is known: a request without them fails
        // with the value set's own text whatever its command.
        const std::string command = request.lookupString("command");
        const std::string key = request.lookupString("key");
        const std::string group = request.lookupString("group");
        // Stays empty for an unrecognised command: "list" with a key and group still reaches
        // runStorageCommand, which then receives no operation.
        std::optional<StorageOperation> operation;
        std::string data;
        if (command == "read") {
            operation = StorageOperation::Read;
        } else if (command == "write") {
            operation = StorageOperation::Write;
            // Looked up for writes alone, so a read, remove or next request may omit "data".
            data = request.lookupString("data");
        } else if (command == "remove") {
            operation = StorageOperation::Remove;
        } else if (command == "next") {
            operation = StorageOperation::Next;
        }
        return reply(runStorageCommand(store, operation, group, key, data));
    } catch (const std::exception& e) {
        return reply(StorageOutcome{false, e.what()});
    } catch (...) {
        // Catches what does not derive from std::exception, so such a throw still yields a failed
        // reply.
        return reply(StorageOutcome{false, "Unknown exception"});
    }
}

} // namespace Ondrix::Storage
