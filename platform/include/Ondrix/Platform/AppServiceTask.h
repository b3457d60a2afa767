// The service's end of an app service, for a library that the broker activates: handler objects
// made from functions, an activation factory for a class, and calls that turn the broker's
// result codes into exceptions.
#pragma once

#include <Ondrix/Platform/AppServiceInterfaces.h>
#include <Ondrix/Platform/ValueSet.h>

#include <functional>

namespace Ondrix::Platform {

using InterfaceContract::InterfacePtr;

class CanceledHandler : public InterfaceContract::InterfacedObject {
public:
    using Function = std::function<void(IBackgroundTaskInstance*, BackgroundTaskCancellationReason)>;
    explicit CanceledHandler(Function function) : m_function(std::move(function)) {}
    void invoke(IBackgroundTaskInstance* sender, int32_t reason) {
        m_function(sender, static_cast<BackgroundTaskCancellationReason>(reason));
    }
    InterfaceContract::Details::InterfaceEntry<IBackgroundTaskCanceledHandler, CanceledHandler> m_handler{
        this};

private:
    Function m_function;
};

class RequestReceivedHandler : public InterfaceContract::InterfacedObject {
public:
    using Function = std::function<void(IAppServiceConnection*, IAppServiceRequestReceivedEventArgs*)>;
    explicit RequestReceivedHandler(Function function) : m_function(std::move(function)) {}
    void invoke(IAppServiceConnection* sender, IAppServiceRequestReceivedEventArgs* args) {
        m_function(sender, args);
    }
    InterfaceContract::Details::InterfaceEntry<IAppServiceRequestReceivedHandler, RequestReceivedHandler>
        m_handler{this};

private:
    Function m_function;
};

// Makes instances of Class (an InterfacedObject exposing IBackgroundTask) with its public
// constructor without arguments.
template <class Class> class ActivationFactory : public InterfaceContract::InterfacedObject {
public:
    void activateInstance(IInterface** instance) {
        if (!instance)
            throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null out pointer");
        *instance = InterfaceContract::makeInterfaced<Class>()->template asInterface<IInterface>().detach();
    }
    InterfaceContract::Details::InterfaceEntry<IActivationFactory, ActivationFactory> m_factory{this};
};

// Each call fails with InterfaceContract::Exception carrying the broker's text.
InterfacePtr<IDeferral> getDeferral(IBackgroundTaskInstance* taskInstance);
int64_t addCanceled(IBackgroundTaskInstance* taskInstance, CanceledHandler::Function handler);
// The app-service connection of the task's trigger details.
InterfacePtr<IAppServiceConnection> appServiceConnection(IBackgroundTaskInstance* taskInstance);
int64_t addRequestReceived(IAppServiceConnection* connection, RequestReceivedHandler::Function handler);
InterfacePtr<IDeferral> getDeferral(IAppServiceRequestReceivedEventArgs* args);
InterfacePtr<IAppServiceRequest> getRequest(IAppServiceRequestReceivedEventArgs* args);
ValueSet requestMessage(IAppServiceRequest* request);
AppServiceResponseStatus sendResponse(IAppServiceRequest* request, const ValueSet& reply);
void complete(IDeferral* deferral);

} // namespace Ondrix::Platform
