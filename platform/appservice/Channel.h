// One connection between a client and a service: opens by activating the service and running
// its task, carries requests to the service's handlers on the broker's threads, and closes from
// either side, answering every caller and firing its events with no lock held.
#pragma once

#include "PendingRequest.h"

#include <Ondrix/Platform/AppServiceBroker.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Ondrix::Platform::AppServiceDetails {

class BrokerCore;

using InterfaceContract::InterfacePtr;

// Must be owned by a shared_ptr, since enable_shared_from_this works only then. One plain mutex
// guards the mutable fields, and it is not recursive: code that holds it must not call another
// locking method of this class, nor a handler that might call back in.
class Channel : public std::enable_shared_from_this<Channel> {
public:
    explicit Channel(std::shared_ptr<BrokerCore> core) : m_core(std::move(core)) {}

    void setName(const std::string& name) {
        std::lock_guard lock(m_mutex);
        m_name = name;
    }
    // Returns a copy made under the lock, so the caller never reads a string that setName is
    // changing on another thread.
    std::string name() {
        std::lock_guard lock(m_mutex);
        return m_name;
    }
    void setFamily(const std::string& family) {
        std::lock_guard lock(m_mutex);
        m_family = family;
    }
    std::string family() {
        std::lock_guard lock(m_mutex);
        return m_family;
    }

    AppServiceConnectionStatus open();
    AppServiceResponse send(const ValueSet& message);
    // Both ways of closing go through shutDown and differ in two arguments: here the task is told
    // Terminating and the client is not notified, below it is Abort and the client is.
    void close() { shutDown(BackgroundTaskCancellationReason::Terminating, false); }
    // The service side goes away: the client hears of it.
    void forceCloseServiceSide() { shutDown(BackgroundTaskCancellationReason::Abort, true); }

    // Does not look at the state, unlike the two other add methods, so a handler is accepted even
    // on a closed connection.
    int64_t addClosedHandler(AppServiceConnection::ClosedHandler handler) {
        std::lock_guard lock(m_mutex);
        const int64_t token = m_nextToken++;
        m_closedHandlers.emplace(token, std::move(handler));
        return token;
    }
    void removeClosedHandler(int64_t token) {
        std::lock_guard lock(m_mutex);
        m_closedHandlers.erase(token);
    }

    // The state is tested under the same lock as the insertion. As takeLeftovers also runs with
    // the lock held, a handler is either in the map before the connection closes, and is given up
    // with the rest, or is refused here with an exception.
    int64_t addRequestHandler(InterfacePtr<IAppServiceRequestReceivedHandler> handler) {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Closed)
            throw std::runtime_error("The app service connection is closed");
        const int64_t token = m_nextToken++;
        m_requestHandlers.emplace(token, std::move(handler));
        return token;
    }
    // An unknown token, or one already removed, is ignored.
    void removeRequestHandler(int64_t token) {
        InterfacePtr<IAppServiceRequestReceivedHandler> removed;
        std::lock_guard lock(m_mutex);
        if (auto it = m_requestHandlers.find(token); it != m_requestHandlers.end()) {
            removed = std::move(it->second); // released after the lock, below
            m_requestHandlers.erase(it);
        }
    }
    int64_t addCanceledHandler(InterfacePtr<IBackgroundTaskCanceledHandler> handler) {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Closed)
            throw std::runtime_error("The background task has ended");
        const int64_t token = m_nextToken++;
        m_canceledHandlers.emplace(token, std::move(handler));
        return token;
    }
    void removeCanceledHandler(int64_t token) {
        // Locals are destroyed in reverse order, so declaring this pointer before the lock lets
        // the mutex go first. Swapped, the last release of a handler could run its destructor
        // under the mutex and deadlock if that called back into the channel.
        InterfacePtr<IBackgroundTaskCanceledHandler> removed;
        std::lock_guard lock(m_mutex);
        if (auto it = m_canceledHandlers.find(token); it != m_canceledHandlers.end()) {
            removed = std::move(it->second);
            m_canceledHandlers.erase(it);
        }
    }

    // TaskDeferral calls this once from its constructor and balances it with one
    // taskDeferralCompleted, so the count is the number of deferrals still open.
    void taskDeferralTaken() {
        std::lock_guard lock(m_mutex);
        ++m_taskDeferrals;
    }
    void taskDeferralCompleted();

private:
    enum class State { Idle, Opening, Open, Closed };

    // What a closing connection hands to the thread that winds it down.
    struct Leftovers {
        std::vector<std::shared_ptr<PendingRequest>> pending;
        std::vector<InterfacePtr<IBackgroundTaskCanceledHandler>> canceledHandlers;
        std::vector<InterfacePtr<IAppServiceRequestReceivedHandler>> requestHandlers;
        std::vector<AppServiceConnection::ClosedHandler> closedHandlers;
        InterfacePtr<IBackgroundTask> task;
        InterfacePtr<IBackgroundTaskInstance> taskInstance;
        InterfacePtr<IAppServiceConnection> serviceConnection;
        bool taskAlive = false;
    };

    AppServiceConnectionStatus activate(const std::string& family, const std::string& service);
    void dispatch(const std::shared_ptr<PendingRequest>& pending);
    // Called with the lock held: the connection becomes closed and gives up what it holds.
    Leftovers takeLeftovers(bool notifyClient);
    void windDown(Leftovers leftovers, BackgroundTaskCancellationReason reason, bool fireCanceled,
                  AppServiceClosedStatus closedStatus);
    void shutDown(BackgroundTaskCancellationReason reason, bool notifyClient);

    const std::shared_ptr<BrokerCore> m_core;
    std::mutex m_mutex;
    State m_state = State::Idle;
    std::string m_name;
    std::string m_family;
    // One counter serves all three handler maps, so a token is unique across them: if a closed
    // handler gets 1 and a request handler 2, removeRequestHandler(1) finds nothing. It starts at
    // 1, so 0 is never handed out.
    int64_t m_nextToken = 1;
    std::map<int64_t, AppServiceConnection::ClosedHandler> m_closedHandlers;
    std::map<int64_t, InterfacePtr<IAppServiceRequestReceivedHandler>> m_requestHandlers;
    std::map<int64_t, InterfacePtr<IBackgroundTaskCanceledHandler>> m_canceledHandlers;
    // Ordered by pointer, not by content: two requests with equal messages stay separate entries.
    std::set<std::shared_ptr<PendingRequest>> m_pending;
    InterfacePtr<IBackgroundTask> m_task;
    // TaskInstance and ServiceConnection hold a shared_ptr to their channel, so keeping such an
    // object here forms a cycle. Neither side is freed until these pointers are moved out or
    // cleared.
    InterfacePtr<IBackgroundTaskInstance> m_taskInstance;
    InterfacePtr<IAppServiceConnection> m_serviceConnection;
    int m_taskDeferrals = 0;
    bool m_runReturned = false;
};

} // namespace Ondrix::Platform::AppServiceDetails
