/*
 * Holds the members of the service-side objects that call into Channel, which their header only
 * declares. They check the pointers a service passes in, then forward to the channel, which keeps
 * the handlers and counts the task deferrals.
 */
#include "ServiceObjects.h"

#include "Channel.h"

namespace Ondrix::Platform::AppServiceDetails {

void ServiceConnection::addRequestReceived(IAppServiceRequestReceivedHandler* handler, int64_t* token) {
    if (!handler || !token)
        throw Exception(E_POINTER_RESULT, "null handler or token pointer");
    *token = m_channel->addRequestHandler(InterfacePtr<IAppServiceRequestReceivedHandler>(handler));
}

void ServiceConnection::removeRequestReceived(int64_t token) {
    m_channel->removeRequestHandler(token);
}

TaskDeferral::TaskDeferral(std::shared_ptr<Channel> channel) : m_channel(std::move(channel)) {
    m_channel->taskDeferralTaken();
}

// The exchange lets only the first call through, so an explicit completion followed by the
// destructor lowers the channel's count once.
void TaskDeferral::complete() {
    if (!m_completed.exchange(true))
        m_channel->taskDeferralCompleted();
}

void TaskInstance::addCanceled(IBackgroundTaskCanceledHandler* handler, int64_t* token) {
    if (!handler || !token)
        throw Exception(E_POINTER_RESULT, "null handler or token pointer");
    *token = m_channel->addCanceledHandler(InterfacePtr<IBackgroundTaskCanceledHandler>(handler));
}

void TaskInstance::removeCanceled(int64_t token) {
    m_channel->removeCanceledHandler(token);
}

} // namespace Ondrix::Platform::AppServiceDetails
