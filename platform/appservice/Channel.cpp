/*
 * Carries one connection between a client and a service from opening to wind-down. The state goes
 * from Idle through Opening to Open and ends at Closed, and m_mutex guards it together with the
 * handlers, pending requests and service objects. Opening and sending post a job to the broker's
 * threads and wait for its outcome on the caller's thread. Closing first moves everything out
 * under the lock, then calls handlers and releases objects without it, because those calls may
 * come back into the channel.
 */
#include "Channel.h"

#include "BrokerCore.h"
#include "ServiceObjects.h"

#include <condition_variable>

namespace Ondrix::Platform::AppServiceDetails {

using InterfaceContract::makeInterfaced;
using InterfaceContract::S_OK_RESULT;

// Runs in the job posted by open. A result other than Success makes that job take back whatever
// was stored here, so the early returns need no clean-up of their own.
AppServiceConnectionStatus Channel::activate(const std::string& family, const std::string& service) {
    InterfacePtr<IBackgroundTask> task;
    const AppServiceConnectionStatus made = m_core->registry().activate(family, service, task);
    if (made != AppServiceConnectionStatus::Success)
        return made;

    auto self = shared_from_this();
    const auto connection = makeInterfaced<ServiceConnection>(self)->asInterface<IAppServiceConnection>();
    const auto details =
        makeInterfaced<TriggerDetails>(service, connection)->asInterface<IAppServiceTriggerDetails>();
    const auto taskInstance =
        makeInterfaced<TaskInstance>(self, details)->asInterface<IBackgroundTaskInstance>();
    {
        std::lock_guard lock(m_mutex);
        // open may have timed out, or the connection may have been closed, while the service was
        // being made. Nothing is stored then, and the local references go as the function returns.
        if (m_state != State::Opening)
            return AppServiceConnectionStatus::Unknown;
        m_task = task;
        m_taskInstance = taskInstance;
        m_serviceConnection = connection;
    }
    // The lock is free during this call: a task that completes a deferral inside it reaches
    // taskDeferralCompleted, which takes the same lock.
    const int32_t ran = task->run(taskInstance.get());

    std::lock_guard lock(m_mutex);
    // Until this is set, a completed deferral does not close the connection; the count is judged
    // here instead. A task that takes one deferral and completes it before this point leaves 0, so
    // opening answers AppServiceUnavailable.
    m_runReturned = true;
    if (m_state != State::Opening)
        return AppServiceConnectionStatus::Unknown; // given up by open, or closed meanwhile
    // The task failed, or ended as Run returned without keeping itself alive.
    if (ran != S_OK_RESULT || m_taskDeferrals <= 0)
        return AppServiceConnectionStatus::AppServiceUnavailable;
    m_state = State::Open;
    return AppServiceConnectionStatus::Success;
}

AppServiceConnectionStatus Channel::open() {
    std::string family;
    std::string service;
    {
        std::lock_guard lock(m_mutex);
        // Only an idle channel can open, so a second call, or one after closing, answers Unknown
        // and changes nothing.
        if (m_state != State::Idle)
            return AppServiceConnectionStatus::Unknown;
        m_state = State::Opening;
        family = m_family;
        service = m_name;
    }
    // Shared between this call and the job, because the job may still write its result after a
    // timed-out open has returned.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        AppServiceConnectionStatus status = AppServiceConnectionStatus::Unknown;
    };
    auto outcome = std::make_shared<Outcome>();
    auto self = shared_from_this();
    m_core->post([self, outcome, family, service] {
        // This value stands if activation throws.
        AppServiceConnectionStatus status = AppServiceConnectionStatus::AppUnavailable;
        try {
            status = self->activate(family, service);
        } catch (...) {
        }
        if (status != AppServiceConnectionStatus::Success) {
            // Whatever was made is given back, with the lock released before the task hears of it.
            Leftovers leftovers;
            {
                std::lock_guard lock(self->m_mutex);
                // With false the closed handlers are dropped uncalled, since the client learns of
                // the failure from the result of open.
                leftovers = self->takeLeftovers(false);
            }
            self->windDown(std::move(leftovers), BackgroundTaskCancellationReason::Terminating, true,
                           AppServiceClosedStatus::Unknown);
        }
        // Reported after the wind-down, so an open that is still waiting returns a failure only
        // once the service's objects have been let go.
        std::lock_guard lock(outcome->mutex);
        outcome->finished = true;
        outcome->status = status;
        outcome->done.notify_all();
    });

    const auto timeout = m_core->settings().openTimeout;
    std::unique_lock wait(outcome->mutex);
    if (outcome->done.wait_for(wait, timeout, [&] { return outcome->finished; }))
        return outcome->status;
    // Released before the channel's lock is taken, so the two are not held together.
    wait.unlock();
    // The task did not start in time: the connection is given up; the activation, should it
    // ever finish, winds down what it made.
    std::lock_guard lock(m_mutex);
    // The activation may have reached Open between the timeout and this lock. If it has not,
    // setting Closed makes its next state check fail.
    if (m_state == State::Open)
        return AppServiceConnectionStatus::Success; // it made it after all
    m_state = State::Closed;
    return AppServiceConnectionStatus::Unknown;
}

AppServiceResponse Channel::send(const ValueSet& message) {
    AppServiceResponse response;
    response.status = AppServiceResponseStatus::Failure;
    // Looked at before encoding, so a simulated failure leaves no trace in the channel.
    if (m_core->consumeFailedSend())
        return response;
    std::vector<uint8_t> encoded;
    try {
        encoded = message.encode();
    } catch (const PlatformError&) {
        response.status = AppServiceResponseStatus::ResourceLimitsExceeded;
        return response;
    }
    auto pending = std::make_shared<PendingRequest>(std::move(encoded));
    {
        std::lock_guard lock(m_mutex);
        // The state check and the insertion share one lock: a closing channel either finds this
        // request in the set or has already made this check fail.
        if (m_state != State::Open)
            return response;
        m_pending.insert(pending);
    }
    auto self = shared_from_this();
    m_core->post([self, pending] { self->dispatch(pending); });

    const AppServiceBrokerSettings settings = m_core->settings();
    // Waits without the channel's lock, which dispatch needs before it can start the request.
    auto [status, reply] = pending->wait(settings.requestTimeout, settings.handOverSpin);
    {
        std::lock_guard lock(m_mutex);
        // If closing has already emptied the set, this erases nothing.
        m_pending.erase(pending);
    }
    response.status = status;
    response.message = std::move(reply);
    return response;
}

void Channel::dispatch(const std::shared_ptr<PendingRequest>& pending) {
    std::vector<InterfacePtr<IAppServiceRequestReceivedHandler>> handlers;
    InterfacePtr<IAppServiceConnection> sender;
    {
        // Started under the connection's lock, so a closing connection either sees the request
        // started or the request sees the connection closed.
        std::lock_guard lock(m_mutex);
        // start() comes last, so a request is not marked as started when the connection is closed
        // or has no handler.
        if (m_state == State::Open && !m_requestHandlers.empty() && pending->start()) {
            // The copies keep the handlers alive and let them run without the lock, even if one is
            // removed meanwhile.
            for (const auto& entry : m_requestHandlers)
                handlers.push_back(entry.second);
            sender = m_serviceConnection;
        }
    }
    if (handlers.empty()) {
        pending->finish(AppServiceResponseStatus::Failure); // closed, or nobody listens
        return;
    }
    try {
        const auto args =
            makeInterfaced<RequestEventArgs>(pending)->asInterface<IAppServiceRequestReceivedEventArgs>();
        for (const auto& handler : handlers) {
            // A failing handler fails the request, but the handlers after it are still called with
            // the same arguments.
            if (handler->invoke(sender.get(), args.get()) != S_OK_RESULT)
                pending->finish(AppServiceResponseStatus::Failure);
        }
    } catch (...) {
        pending->finish(AppServiceResponseStatus::Failure);
    }
    // Reached after a normal pass and after an exception alike, once no further handler will be
    // called. The early return above skips it because no handler ran.
    pending->dispatchReturned();
}

// The caller must hold m_mutex. Closes the channel and moves its contents out, so that the caller
// can call and release them after unlocking.
Channel::Leftovers Channel::takeLeftovers(bool notifyClient) {
    Leftovers leftovers;
    m_state = State::Closed;
    leftovers.pending.assign(m_pending.begin(), m_pending.end());
    m_pending.clear();
    for (auto& entry : m_canceledHandlers)
        leftovers.canceledHandlers.push_back(std::move(entry.second));
    m_canceledHandlers.clear();
    for (auto& entry : m_requestHandlers)
        leftovers.requestHandlers.push_back(std::move(entry.second));
    m_requestHandlers.clear();
    if (notifyClient) {
        for (auto& entry : m_closedHandlers)
            leftovers.closedHandlers.push_back(std::move(entry.second));
    }
    m_closedHandlers.clear();
    leftovers.task = std::move(m_task);
    leftovers.taskInstance = std::move(m_taskInstance);
    leftovers.serviceConnection = std::move(m_serviceConnection);
    // A deferral still held means the task is running and can be told of the cancellation.
    leftovers.taskAlive = m_taskDeferrals > 0;
    return leftovers;
}

// Must be called without m_mutex. The order matters: waiting requests are given up first, the task
// hears of the cancellation while its instance still exists, then the references go, and the
// client is told last.
void Channel::windDown(Leftovers leftovers, BackgroundTaskCancellationReason reason, bool fireCanceled,
                       AppServiceClosedStatus closedStatus) {
    for (const auto& pending : leftovers.pending)
        pending->abandonIfNotStarted();
    if (fireCanceled && leftovers.taskAlive) {
        for (const auto& handler : leftovers.canceledHandlers)
            handler->invoke(leftovers.taskInstance.get(), static_cast<int32_t>(reason));
    }
    // Letting go of the handlers breaks the service's references back to the connection.
    leftovers.canceledHandlers.clear();
    leftovers.requestHandlers.clear();
    leftovers.taskInstance.reset();
    leftovers.serviceConnection.reset();
    leftovers.task.reset();
    for (const auto& handler : leftovers.closedHandlers) {
        // An exception from one client handler does not keep the next from being called.
        try {
            handler(closedStatus);
        } catch (...) {
        }
    }
}

void Channel::shutDown(BackgroundTaskCancellationReason reason, bool notifyClient) {
    Leftovers leftovers;
    {
        std::lock_guard lock(m_mutex);
        // Closing again does nothing, so handlers are not called twice.
        if (m_state == State::Closed)
            return;
        if (m_state != State::Open) {
            // Idle, or an activation still running: it winds down what it made when it returns.
            m_state = State::Closed;
            return;
        }
        leftovers = takeLeftovers(notifyClient);
    }
    // Callers waiting for requests no handler has seen are answered at once (the others get
    // their handler's answer); the rest runs on a broker thread.
    for (const auto& pending : leftovers.pending)
        pending->abandonIfNotStarted();
    leftovers.pending.clear();
    // This needs a living shared owner, so the function cannot be called from the channel's
    // destructor.
    auto self = shared_from_this();
    // std::function copies its callable, so the job holds a pointer to the leftovers and moves
    // them out when it runs.
    auto shared = std::make_shared<Leftovers>(std::move(leftovers));
    m_core->post([self, shared, reason] {
        self->windDown(std::move(*shared), reason, true, AppServiceClosedStatus::Canceled);
    });
}

// Closes the connection once the last deferral is gone. With two held, the first completion goes
// from 2 to 1 and changes nothing; the second reaches 0 and the client hears Completed.
void Channel::taskDeferralCompleted() {
    Leftovers leftovers;
    {
        std::lock_guard lock(m_mutex);
        --m_taskDeferrals;
        if (m_taskDeferrals > 0 || !m_runReturned || m_state != State::Open)
            return;
        // The task ended by itself: the connection closes and the client hears of it.
        leftovers = takeLeftovers(true);
        leftovers.taskAlive = false;
    }
    auto self = shared_from_this();
    auto shared = std::make_shared<Leftovers>(std::move(leftovers));
    // Cancellation is not signalled here, as the task has already ended. Requests still waiting
    // are given up by the wind-down itself, not beforehand as in shutDown.
    m_core->post([self, shared] {
        self->windDown(std::move(*shared), BackgroundTaskCancellationReason::Terminating, false,
                       AppServiceClosedStatus::Completed);
    });
}

} // namespace Ondrix::Platform::AppServiceDetails
