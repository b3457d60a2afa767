// The storage app service: the background task that the broker activates for
// "ondrixapp.ondrixstorage" and that answers each request value set from the file store.
#pragma once

#include "service/StorageServiceIdentity.h"
#include "store/BasicStorage.h"

#include <Ondrix/Platform/AppServiceTask.h>

#include <mutex>

namespace Ondrix::Storage {

class StorageService : public InterfaceContract::InterfacedObject {
public:
    StorageService() = default;

    // The task's entry: keeps the task alive with its deferral and serves the trigger's
    // connection until the task is cancelled.
    void run(Platform::IBackgroundTaskInstance* taskInstance);
    void onRequestReceived(Platform::IAppServiceConnection* connection,
                           Platform::IAppServiceRequestReceivedEventArgs* args);
    void onCanceled(Platform::IBackgroundTaskInstance* taskInstance,
                    Platform::BackgroundTaskCancellationReason reason);

    // Carries out one request on the store and builds its reply; never fails.
    static Platform::ValueSet handleRequest(const Platform::ValueSet& request, BasicStorage& store);

    InterfaceContract::Details::InterfaceEntry<Platform::IBackgroundTask, StorageService> m_backgroundTask{
        this};

private:
    std::mutex m_mutex;
    InterfaceContract::InterfacePtr<Platform::IDeferral> m_taskDeferral;
    InterfaceContract::InterfacePtr<Platform::IAppServiceConnection> m_connection;
};

} // namespace Ondrix::Storage
