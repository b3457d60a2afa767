// The objects the broker hands to a service: the request with its message and reply, the
// request's deferral and event arguments, the service's side of the connection, the trigger
// details and the task instance with its deferral. Each forwards to the request or connection it
// belongs to.
#pragma once

#include "PendingRequest.h"

#include <Ondrix/Platform/AppModel.h>
#include <Ondrix/Platform/AppServiceInterfaces.h>
#include <Ondrix/Platform/ValueSet.h>

#include <atomic>
#include <memory>
#include <string>

namespace Ondrix::Platform::AppServiceDetails {

class Channel;

using InterfaceContract::E_POINTER_RESULT;
using InterfaceContract::Exception;
using InterfaceContract::InterfacedObject;
using InterfaceContract::InterfacePtr;
using InterfaceContract::makeInterfaced;
namespace Contract = InterfaceContract::Details;

class RequestObject : public InterfacedObject {
public:
    explicit RequestObject(std::shared_ptr<PendingRequest> pending) : m_pending(std::move(pending)) {}

    void getMessage(ArrayOut<uint8_t> out) { InterfaceContract::writeOut(out, m_pending->message()); }

    // A message that fails to decode throws before finish is reached, so the request stays open
    // and the service can still send a valid reply. The status is Failure when an outcome was
    // already stored, for instance on a second reply or after the client's time-out.
    void sendResponse(ArrayIn<uint8_t> message, int32_t* status) {
        if (!status)
            throw Exception(E_POINTER_RESULT, "null status pointer");
        // Null with size 0 passes this check but is refused by decode, which needs at least the
        // four bytes of the entry count.
        if (message.data == nullptr && message.size != 0)
            throw Exception(E_POINTER_RESULT, "null message with a length");
        // Decoded once, here: a reply the client could not read is refused, and the one that can
        // be read reaches the client as it is.
        ValueSet reply = ValueSet::decode(message.data, message.size);
        const bool sent = m_pending->finish(AppServiceResponseStatus::Success, std::move(reply));
        *status = static_cast<int32_t>(sent ? AppServiceResponseStatus::Success
                                            : AppServiceResponseStatus::Failure);
    }

    Contract::InterfaceEntry<IAppServiceRequest, RequestObject> m_request{this};

private:
    std::shared_ptr<PendingRequest> m_pending;
};

// Keeps a request open after its handler returns. The constructor raises the request's count and
// completion lowers it; if no reply was sent by the time the last deferral completes and the
// handlers have returned, the client gets Failure.
class RequestDeferral : public InterfacedObject {
public:
    explicit RequestDeferral(std::shared_ptr<PendingRequest> pending) : m_pending(std::move(pending)) {
        m_pending->deferralTaken();
    }
    // A deferral let go without completing it cannot be completed any more.
    ~RequestDeferral() override { complete(); }

    void complete() {
        // Atomic because completion and the final release may come from different threads; without
        // the exchange the count could drop twice and end a request that another deferral still
        // holds open.
        if (!m_completed.exchange(true))
            m_pending->deferralCompleted();
    }

    Contract::InterfaceEntry<IDeferral, RequestDeferral> m_deferral{this};

private:
    std::shared_ptr<PendingRequest> m_pending;
    std::atomic<bool> m_completed{false};
};

class RequestEventArgs : public InterfacedObject {
public:
    explicit RequestEventArgs(std::shared_ptr<PendingRequest> pending)
        : m_pending(pending), m_request(makeInterfaced<RequestObject>(std::move(pending))) {}

    // Hands out the same request object on each call, unlike getDeferral.
    void getRequest(IAppServiceRequest** out) {
        InterfaceContract::handOut(out, m_request->asInterface<IAppServiceRequest>());
    }
    // Each call makes a new deferral that needs its own completion. A handler should take it
    // before it returns: after that, a request with no open deferral has already been finished as
    // Failure.
    void getDeferral(IDeferral** out) {
        InterfaceContract::handOut(out, makeInterfaced<RequestDeferral>(m_pending)->asInterface<IDeferral>());
    }

    Contract::InterfaceEntry<IAppServiceRequestReceivedEventArgs, RequestEventArgs> m_args{this};

private:
    // Must stay declared before m_request. Members are initialized in declaration order, and the
    // constructor copies the pointer here before moving it into the request object; the other way
    // round this would be null.
    std::shared_ptr<PendingRequest> m_pending;
    InterfaceContract::InterfacedObjectRef<RequestObject> m_request;
};

// Keeps its channel alive for as long as the service holds it. The handler methods are defined in
// the .cpp because Channel is an incomplete type here.
class ServiceConnection : public InterfacedObject {
public:
    explicit ServiceConnection(std::shared_ptr<Channel> channel) : m_channel(std::move(channel)) {}

    void addRequestReceived(IAppServiceRequestReceivedHandler* handler, int64_t* token);
    void removeRequestReceived(int64_t token);

    Contract::InterfaceEntry<IAppServiceConnection, ServiceConnection> m_connection{this};

private:
    std::shared_ptr<Channel> m_channel;
};

class TriggerDetails : public InterfacedObject {
public:
    TriggerDetails(std::string name, InterfacePtr<IAppServiceConnection> connection)
        : m_name(std::move(name)), m_connection(std::move(connection)) {}

    void getName(ArrayOut<char> out) { InterfaceContract::writeOut(out, m_name); }
    // Clients of the broker run in the package's own process.
    void getCallerPackageFamilyName(ArrayOut<char> out) {
        InterfaceContract::writeOut(out, std::string(kPackageFamilyName));
    }
    // Every call hands out the one connection given at construction, so handlers added through any
    // of the pointers end up on the same channel.
    void getAppServiceConnection(IAppServiceConnection** out) {
        InterfaceContract::handOut(out, m_connection);
    }

    Contract::InterfaceEntry<IAppServiceTriggerDetails, TriggerDetails> m_details{this};

private:
    std::string m_name;
    InterfacePtr<IAppServiceConnection> m_connection;
};

// Counterpart of RequestDeferral for the whole task: it counts on the channel, not on a single
// request, and also completes itself when the last reference goes.
class TaskDeferral : public InterfacedObject {
public:
    explicit TaskDeferral(std::shared_ptr<Channel> channel);
    ~TaskDeferral() override { complete(); }
    void complete();

    Contract::InterfaceEntry<IDeferral, TaskDeferral> m_deferral{this};

private:
    std::shared_ptr<Channel> m_channel;
    std::atomic<bool> m_completed{false};
};

class TaskInstance : public InterfacedObject {
public:
    TaskInstance(std::shared_ptr<Channel> channel, InterfacePtr<IAppServiceTriggerDetails> details)
        : m_channel(std::move(channel)), m_details(std::move(details)) {}

    // Makes a separate deferral per call, and each one raises the channel's count until it is
    // completed or released.
    void getDeferral(IDeferral** out) {
        InterfaceContract::handOut(out, makeInterfaced<TaskDeferral>(m_channel)->asInterface<IDeferral>());
    }
    void addCanceled(IBackgroundTaskCanceledHandler* handler, int64_t* token);
    void removeCanceled(int64_t token);
    // Handed out as the base interface, so the service has to query it for
    // IAppServiceTriggerDetails.
    void getTriggerDetails(IInterface** out) {
        InterfaceContract::handOut(out, m_details.queryInterface<IInterface>());
    }

    Contract::InterfaceEntry<IBackgroundTaskInstance, TaskInstance> m_instance{this};

private:
    std::shared_ptr<Channel> m_channel;
    InterfacePtr<IAppServiceTriggerDetails> m_details;
};

} // namespace Ondrix::Platform::AppServiceDetails
