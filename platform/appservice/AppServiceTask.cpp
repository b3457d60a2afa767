/*
 * Wraps the interfaces a service works with in plain functions that answer values, passing each
 * call's result code to checkResult. A service takes a deferral and its connection from the task
 * instance while it is being run, then adds a request handler. For a request, the handler takes
 * the request from the event arguments, reads its message and sends a response. A deferral taken
 * along the way is ended with complete.
 */
#include <Ondrix/Platform/AppServiceTask.h>

namespace Ondrix::Platform {

using InterfaceContract::checkResult;
using InterfaceContract::Exception;
using InterfaceContract::makeInterfaced;

namespace {
// Calling a method through a null interface pointer is undefined, so the functions below make this
// check before they touch the object.
void checkObject(const void* object) {
    if (!object)
        throw Exception(InterfaceContract::E_POINTER_RESULT, "null app service object");
}
} // namespace

InterfacePtr<IDeferral> getDeferral(IBackgroundTaskInstance* taskInstance) {
    checkObject(taskInstance);
    InterfacePtr<IDeferral> deferral;
    checkResult(taskInstance, taskInstance->getDeferral(deferral.put()));
    return deferral;
}

int64_t addCanceled(IBackgroundTaskInstance* taskInstance, CanceledHandler::Function handler) {
    checkObject(taskInstance);
    // The function moves into an interface object, which this local keeps alive until the
    // registration call has returned.
    const auto object = makeInterfaced<CanceledHandler>(std::move(handler));
    int64_t token = 0;
    checkResult(taskInstance, taskInstance->addCanceled(
                                  object->asInterface<IBackgroundTaskCanceledHandler>().get(), &token));
    return token;
}

InterfacePtr<IAppServiceConnection> appServiceConnection(IBackgroundTaskInstance* taskInstance) {
    checkObject(taskInstance);
    InterfacePtr<IInterface> details;
    checkResult(taskInstance, taskInstance->getTriggerDetails(details.put()));
    // The details arrive as a general interface. The query finds nothing when the task was started
    // by another kind of trigger, and the caller then gets an exception instead of a null
    // connection.
    const auto appServiceDetails = details.queryInterface<IAppServiceTriggerDetails>();
    if (!appServiceDetails)
        throw Exception(InterfaceContract::E_NOINTERFACE_RESULT,
                        "The task was not started by an app service");
    InterfacePtr<IAppServiceConnection> connection;
    checkResult(appServiceDetails, appServiceDetails->getAppServiceConnection(connection.put()));
    return connection;
}

int64_t addRequestReceived(IAppServiceConnection* connection, RequestReceivedHandler::Function handler) {
    checkObject(connection);
    const auto object = makeInterfaced<RequestReceivedHandler>(std::move(handler));
    int64_t token = 0;
    checkResult(connection, connection->addRequestReceived(
                                object->asInterface<IAppServiceRequestReceivedHandler>().get(), &token));
    return token;
}

InterfacePtr<IDeferral> getDeferral(IAppServiceRequestReceivedEventArgs* args) {
    checkObject(args);
    InterfacePtr<IDeferral> deferral;
    checkResult(args, args->getDeferral(deferral.put()));
    return deferral;
}

InterfacePtr<IAppServiceRequest> getRequest(IAppServiceRequestReceivedEventArgs* args) {
    checkObject(args);
    InterfacePtr<IAppServiceRequest> request;
    checkResult(args, args->getRequest(request.put()));
    return request;
}

ValueSet requestMessage(IAppServiceRequest* request) {
    checkObject(request);
    std::vector<uint8_t> encoded;
    // The message crosses the interface as encoded bytes and is rebuilt as a ValueSet on this
    // side.
    checkResult(request, request->getMessage(InterfaceContract::vectorOut(encoded)));
    return ValueSet::decode(encoded);
}

AppServiceResponseStatus sendResponse(IAppServiceRequest* request, const ValueSet& reply) {
    checkObject(request);
    const std::vector<uint8_t> encoded = reply.encode();
    // Starts as Unknown, so the answer is defined even if the callee leaves it unset. The call's
    // result code and this status are separate: the first goes to checkResult, the second to the
    // caller.
    int32_t status = static_cast<int32_t>(AppServiceResponseStatus::Unknown);
    checkResult(request, request->sendResponse(InterfaceContract::toArrayIn(encoded), &status));
    return static_cast<AppServiceResponseStatus>(status);
}

void complete(IDeferral* deferral) {
    checkObject(deferral);
    checkResult(deferral, deferral->complete());
}

} // namespace Ondrix::Platform
