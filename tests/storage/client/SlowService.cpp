// A stand-in for the storage service that takes its time, for the local client's time-out tests.
// The broker activates it like the real one. Its task start waits for the delay set through
// clientSlowServiceSetRunDelay; a request of group "delay" waits for the number of milliseconds
// that its key names, then answers "success" with the key as response. Every other request
// answers "success" at once.
#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/Platform/AppServiceTask.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace Ondrix;
using InterfaceContract::ArrayIn;
using InterfaceContract::IInterface;

namespace {

std::atomic<int> runDelayMs{0};

class SlowService : public InterfaceContract::InterfacedObject {
public:
    void run(Platform::IBackgroundTaskInstance* taskInstance) {
        std::this_thread::sleep_for(std::chrono::milliseconds(runDelayMs.load()));
        m_deferral = Platform::getDeferral(taskInstance);
        InterfaceContract::InterfacedObjectRef<SlowService> self(this);
        Platform::addCanceled(taskInstance, [self](Platform::IBackgroundTaskInstance*,
                                                   Platform::BackgroundTaskCancellationReason) {
            if (self->m_deferral)
                Platform::complete(self->m_deferral.get());
        });
        auto connection = Platform::appServiceConnection(taskInstance);
        Platform::addRequestReceived(
            connection.get(),
            [](Platform::IAppServiceConnection*, Platform::IAppServiceRequestReceivedEventArgs* args) {
                const auto request = Platform::getRequest(args);
                const Platform::ValueSet message = Platform::requestMessage(request.get());
                std::string response;
                if (message.hasKey("group") && message.lookupString("group") == "delay") {
                    response = message.lookupString("key");
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(response)));
                }
                Platform::ValueSet reply;
                reply.insert("status", std::string("success"));
                reply.insert("response", response);
                Platform::sendResponse(request.get(), reply);
            });
    }

    InterfaceContract::Details::InterfaceEntry<Platform::IBackgroundTask, SlowService> m_task{this};

private:
    InterfaceContract::InterfacePtr<Platform::IDeferral> m_deferral;
};

} // namespace

extern "C" ONDRIX_EXPORT void clientSlowServiceSetRunDelay(int milliseconds) {
    runDelayMs = milliseconds;
}

extern "C" ONDRIX_EXPORT int32_t DllGetActivationFactory(ArrayIn<char>, IInterface** factory) {
    return InterfaceContract::Details::invoke([&] {
        *factory = InterfaceContract::makeInterfaced<Platform::ActivationFactory<SlowService>>()
                       ->asInterface<IInterface>()
                       .detach();
    });
}
