#include <Ondrix/Platform/AppModel.h>
#include <Ondrix/Platform/AppServiceBroker.h>

#include "DispatchPool.h"

#include <condition_variable>
#include <dlfcn.h>
#include <limits.h>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Ondrix::Platform {

using InterfaceContract::E_POINTER_RESULT;
using InterfaceContract::Exception;
using InterfaceContract::InterfacedObject;
using InterfaceContract::InterfacePtr;
using InterfaceContract::makeInterfaced;
using InterfaceContract::S_OK_RESULT;
namespace Contract = InterfaceContract::Details;

namespace AppServiceDetails {

namespace {

// The folder of the module this code is linked into: the client's library or program.
std::string moduleFolder() {
    Dl_info info{};
    std::string path;
    if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) != 0 && info.dli_fname &&
        info.dli_fname[0] == '/') {
        path = info.dli_fname;
    } else {
        // The main program may be reported by the relative name it was started with.
        char buffer[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length > 0)
            path.assign(buffer, static_cast<std::size_t>(length));
    }
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

// One request on its way: answered once, by a reply, a failure or the time-out.
class PendingRequest {
public:
    explicit PendingRequest(std::vector<uint8_t> message) : m_message(std::move(message)) {}

    const std::vector<uint8_t>& message() const { return m_message; }

    // The first outcome wins; false when the request was already answered or given up.
    bool finish(AppServiceResponseStatus status, std::vector<uint8_t> reply = {}) {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return false;
        m_finished = true;
        m_status = status;
        m_reply = std::move(reply);
        m_changed.notify_all();
        return true;
    }

    // The handlers are about to see the request: from now on only they answer it, so a closing
    // connection cannot report a failure for a request that may still be carried out (a caller
    // would retry it, and the late first run could overwrite what came after).
    bool start() {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return false;
        m_started = true;
        return true;
    }
    // A closing connection gives up the requests that no handler has seen.
    void abandonIfNotStarted() {
        std::lock_guard lock(m_mutex);
        if (m_finished || m_started)
            return;
        m_finished = true;
        m_status = AppServiceResponseStatus::Failure;
        m_changed.notify_all();
    }

    void deferralTaken() {
        std::lock_guard lock(m_mutex);
        ++m_deferrals;
    }
    void deferralCompleted() {
        settle([this] { --m_deferrals; });
    }
    void dispatchReturned() {
        settle([this] { m_dispatchReturned = true; });
    }

    // Waits for the outcome; gives up with Unknown after the time-out.
    std::pair<AppServiceResponseStatus, std::vector<uint8_t>> wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, timeout, [this] { return m_finished; })) {
            m_finished = true;
            m_status = AppServiceResponseStatus::Unknown;
        }
        return {m_status, std::move(m_reply)};
    }

private:
    // Handled without a reply once the handlers returned and every deferral is completed.
    template <class F> void settle(F change) {
        std::lock_guard lock(m_mutex);
        change();
        if (!m_finished && m_dispatchReturned && m_deferrals <= 0) {
            m_finished = true;
            m_status = AppServiceResponseStatus::Failure;
            m_changed.notify_all();
        }
    }

    const std::vector<uint8_t> m_message;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = false;
    bool m_started = false;
    bool m_dispatchReturned = false;
    int m_deferrals = 0;
    AppServiceResponseStatus m_status = AppServiceResponseStatus::Unknown;
    std::vector<uint8_t> m_reply;
};

struct Registration {
    std::string library;
    std::string activatableClassId;
};

class BrokerCore {
public:
    explicit BrokerCore(AppServiceBrokerSettings settings)
        : m_settings(settings), m_pool(settings.maxThreads) {}

    void post(std::function<void()> job) { m_pool.post(std::move(job)); }

    AppServiceBrokerSettings settings() {
        std::lock_guard lock(m_mutex);
        return m_settings;
    }
    void setSettings(const AppServiceBrokerSettings& settings) {
        std::lock_guard lock(m_mutex);
        m_settings = settings;
        m_pool.setMaxThreads(settings.maxThreads);
    }
    void registerService(const std::string& family, const std::string& service, Registration registration) {
        std::lock_guard lock(m_mutex);
        m_registry[{family, service}] = std::move(registration);
    }
    void setLibraryFolder(const std::string& folder) {
        std::lock_guard lock(m_mutex);
        m_libraryFolder = folder;
    }
    std::string libraryFolder() {
        std::lock_guard lock(m_mutex);
        return m_libraryFolder.empty() ? moduleFolder() : m_libraryFolder;
    }
    void failNextSends(int count) {
        std::lock_guard lock(m_mutex);
        m_failSends = count < 0 ? 0 : count;
    }
    bool consumeFailedSend() {
        std::lock_guard lock(m_mutex);
        if (m_failSends <= 0)
            return false;
        --m_failSends;
        return true;
    }

    // Finds the service of (family, service); the status says why there is none.
    AppServiceConnectionStatus resolve(const std::string& family, const std::string& service,
                                       Registration& out) {
        std::lock_guard lock(m_mutex);
        bool familyKnown = false;
        for (const auto& [name, registration] : m_registry) {
            if (name.first != family)
                continue;
            familyKnown = true;
            if (name.second == service) {
                out = registration;
                return AppServiceConnectionStatus::Success;
            }
        }
        return familyKnown ? AppServiceConnectionStatus::AppServiceUnavailable
                           : AppServiceConnectionStatus::AppNotInstalled;
    }

    void addChannel(const std::shared_ptr<Channel>& channel);
    std::vector<std::shared_ptr<Channel>> channels();
    void shutDown();

private:
    std::mutex m_mutex;
    AppServiceBrokerSettings m_settings;
    std::map<std::pair<std::string, std::string>, Registration> m_registry;
    std::string m_libraryFolder;
    int m_failSends = 0;
    std::vector<std::weak_ptr<Channel>> m_channels;
    DispatchPool m_pool;
};

// ---- objects handed to the service ----------------------------------------------------------

class RequestObject : public InterfacedObject {
public:
    explicit RequestObject(std::shared_ptr<PendingRequest> pending) : m_pending(std::move(pending)) {}

    void getMessage(ArrayOut<uint8_t> out) { InterfaceContract::writeOut(out, m_pending->message()); }

    void sendResponse(ArrayIn<uint8_t> message, int32_t* status) {
        if (!status)
            throw Exception(E_POINTER_RESULT, "null status pointer");
        std::vector<uint8_t> reply = InterfaceContract::toVector(message);
        ValueSet::decode(reply); // a reply the client could not read is refused here
        const bool sent = m_pending->finish(AppServiceResponseStatus::Success, std::move(reply));
        *status = static_cast<int32_t>(sent ? AppServiceResponseStatus::Success
                                            : AppServiceResponseStatus::Failure);
    }

    Contract::InterfaceEntry<IAppServiceRequest, RequestObject> m_request{this};

private:
    std::shared_ptr<PendingRequest> m_pending;
};

class RequestDeferral : public InterfacedObject {
public:
    explicit RequestDeferral(std::shared_ptr<PendingRequest> pending) : m_pending(std::move(pending)) {
        m_pending->deferralTaken();
    }
    // A deferral let go without completing it cannot be completed any more.
    ~RequestDeferral() override { complete(); }

    void complete() {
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

    void getRequest(IAppServiceRequest** out) {
        InterfaceContract::handOut(out, m_request->asInterface<IAppServiceRequest>());
    }
    void getDeferral(IDeferral** out) {
        InterfaceContract::handOut(out, makeInterfaced<RequestDeferral>(m_pending)->asInterface<IDeferral>());
    }

    Contract::InterfaceEntry<IAppServiceRequestReceivedEventArgs, RequestEventArgs> m_args{this};

private:
    std::shared_ptr<PendingRequest> m_pending;
    InterfaceContract::InterfacedObjectRef<RequestObject> m_request;
};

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
    void getAppServiceConnection(IAppServiceConnection** out) {
        InterfaceContract::handOut(out, m_connection);
    }

    Contract::InterfaceEntry<IAppServiceTriggerDetails, TriggerDetails> m_details{this};

private:
    std::string m_name;
    InterfacePtr<IAppServiceConnection> m_connection;
};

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

    void getDeferral(IDeferral** out) {
        InterfaceContract::handOut(out, makeInterfaced<TaskDeferral>(m_channel)->asInterface<IDeferral>());
    }
    void addCanceled(IBackgroundTaskCanceledHandler* handler, int64_t* token);
    void removeCanceled(int64_t token);
    void getTriggerDetails(IInterface** out) {
        InterfaceContract::handOut(out, m_details.queryInterface<IInterface>());
    }

    Contract::InterfaceEntry<IBackgroundTaskInstance, TaskInstance> m_instance{this};

private:
    std::shared_ptr<Channel> m_channel;
    InterfacePtr<IAppServiceTriggerDetails> m_details;
};

// ---- the connection ------------------------------------------------------------------------

class Channel : public std::enable_shared_from_this<Channel> {
public:
    explicit Channel(std::shared_ptr<BrokerCore> core) : m_core(std::move(core)) {}

    void setName(const std::string& name) {
        std::lock_guard lock(m_mutex);
        m_name = name;
    }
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
    void close() { shutDown(BackgroundTaskCancellationReason::Terminating, false); }
    // The service side goes away: the client hears of it.
    void forceCloseServiceSide() { shutDown(BackgroundTaskCancellationReason::Abort, true); }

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

    int64_t addRequestHandler(InterfacePtr<IAppServiceRequestReceivedHandler> handler) {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Closed)
            throw std::runtime_error("The app service connection is closed");
        const int64_t token = m_nextToken++;
        m_requestHandlers.emplace(token, std::move(handler));
        return token;
    }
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
        InterfacePtr<IBackgroundTaskCanceledHandler> removed;
        std::lock_guard lock(m_mutex);
        if (auto it = m_canceledHandlers.find(token); it != m_canceledHandlers.end()) {
            removed = std::move(it->second);
            m_canceledHandlers.erase(it);
        }
    }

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
    int64_t m_nextToken = 1;
    std::map<int64_t, AppServiceConnection::ClosedHandler> m_closedHandlers;
    std::map<int64_t, InterfacePtr<IAppServiceRequestReceivedHandler>> m_requestHandlers;
    std::map<int64_t, InterfacePtr<IBackgroundTaskCanceledHandler>> m_canceledHandlers;
    std::set<std::shared_ptr<PendingRequest>> m_pending;
    InterfacePtr<IBackgroundTask> m_task;
    InterfacePtr<IBackgroundTaskInstance> m_taskInstance;
    InterfacePtr<IAppServiceConnection> m_serviceConnection;
    int m_taskDeferrals = 0;
    bool m_runReturned = false;
};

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

AppServiceConnectionStatus Channel::activate(const std::string& family, const std::string& service) {
    Registration registration;
    const AppServiceConnectionStatus found = m_core->resolve(family, service, registration);
    if (found != AppServiceConnectionStatus::Success)
        return found;

    // Libraries stay loaded: objects of theirs may outlive any connection.
    const std::string folder = m_core->libraryFolder();
    void* library = nullptr;
    for (const std::string& name : {"lib" + registration.library + ".so", registration.library + ".so"}) {
        const std::string path = folder + "/" + name;
        if (access(path.c_str(), F_OK) == 0 && (library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)))
            break;
    }
    if (!library)
        return AppServiceConnectionStatus::AppUnavailable;
    const auto getFactory =
        reinterpret_cast<DllGetActivationFactoryFunction>(dlsym(library, "DllGetActivationFactory"));
    if (!getFactory)
        return AppServiceConnectionStatus::AppUnavailable;

    InterfacePtr<IInterface> factoryObject;
    if (getFactory(InterfaceContract::toArrayIn(registration.activatableClassId), factoryObject.put()) !=
        S_OK_RESULT)
        return AppServiceConnectionStatus::AppUnavailable;
    const auto factory = factoryObject.queryInterface<IActivationFactory>();
    InterfacePtr<IInterface> instance;
    if (!factory || factory->activateInstance(instance.put()) != S_OK_RESULT)
        return AppServiceConnectionStatus::AppUnavailable;
    const auto task = instance.queryInterface<IBackgroundTask>();
    if (!task)
        return AppServiceConnectionStatus::AppUnavailable;

    auto self = shared_from_this();
    const auto connection = makeInterfaced<ServiceConnection>(self)->asInterface<IAppServiceConnection>();
    const auto details =
        makeInterfaced<TriggerDetails>(service, connection)->asInterface<IAppServiceTriggerDetails>();
    const auto taskInstance =
        makeInterfaced<TaskInstance>(self, details)->asInterface<IBackgroundTaskInstance>();
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Opening)
            return AppServiceConnectionStatus::Unknown;
        m_task = task;
        m_taskInstance = taskInstance;
        m_serviceConnection = connection;
    }
    const int32_t ran = task->run(taskInstance.get());

    std::lock_guard lock(m_mutex);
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
        if (m_state != State::Idle)
            return AppServiceConnectionStatus::Unknown;
        m_state = State::Opening;
        family = m_family;
        service = m_name;
    }
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        AppServiceConnectionStatus status = AppServiceConnectionStatus::Unknown;
    };
    auto outcome = std::make_shared<Outcome>();
    auto self = shared_from_this();
    m_core->post([self, outcome, family, service] {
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
                leftovers = self->takeLeftovers(false);
            }
            self->windDown(std::move(leftovers), BackgroundTaskCancellationReason::Terminating, true,
                           AppServiceClosedStatus::Unknown);
        }
        std::lock_guard lock(outcome->mutex);
        outcome->finished = true;
        outcome->status = status;
        outcome->done.notify_all();
    });

    const auto timeout = m_core->settings().openTimeout;
    std::unique_lock wait(outcome->mutex);
    if (outcome->done.wait_for(wait, timeout, [&] { return outcome->finished; }))
        return outcome->status;
    wait.unlock();
    // The task did not start in time: the connection is given up; the activation, should it
    // ever finish, winds down what it made.
    std::lock_guard lock(m_mutex);
    if (m_state == State::Open)
        return AppServiceConnectionStatus::Success; // it made it after all
    m_state = State::Closed;
    return AppServiceConnectionStatus::Unknown;
}

AppServiceResponse Channel::send(const ValueSet& message) {
    AppServiceResponse response;
    response.status = AppServiceResponseStatus::Failure;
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
        if (m_state != State::Open)
            return response;
        m_pending.insert(pending);
    }
    auto self = shared_from_this();
    m_core->post([self, pending] { self->dispatch(pending); });

    auto [status, reply] = pending->wait(m_core->settings().requestTimeout);
    {
        std::lock_guard lock(m_mutex);
        m_pending.erase(pending);
    }
    response.status = status;
    if (status == AppServiceResponseStatus::Success) {
        try {
            response.message = ValueSet::decode(reply);
        } catch (const PlatformError&) {
            response.status = AppServiceResponseStatus::Failure;
        }
    }
    return response;
}

void Channel::dispatch(const std::shared_ptr<PendingRequest>& pending) {
    std::vector<InterfacePtr<IAppServiceRequestReceivedHandler>> handlers;
    InterfacePtr<IAppServiceConnection> sender;
    {
        // Started under the connection's lock, so a closing connection either sees the request
        // started or the request sees the connection closed.
        std::lock_guard lock(m_mutex);
        if (m_state == State::Open && !m_requestHandlers.empty() && pending->start()) {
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
            if (handler->invoke(sender.get(), args.get()) != S_OK_RESULT)
                pending->finish(AppServiceResponseStatus::Failure);
        }
    } catch (...) {
        pending->finish(AppServiceResponseStatus::Failure);
    }
    pending->dispatchReturned();
}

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
    leftovers.taskAlive = m_taskDeferrals > 0;
    return leftovers;
}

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
    auto self = shared_from_this();
    auto shared = std::make_shared<Leftovers>(std::move(leftovers));
    m_core->post([self, shared, reason] {
        self->windDown(std::move(*shared), reason, true, AppServiceClosedStatus::Canceled);
    });
}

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
    m_core->post([self, shared] {
        self->windDown(std::move(*shared), BackgroundTaskCancellationReason::Terminating, false,
                       AppServiceClosedStatus::Completed);
    });
}

void BrokerCore::addChannel(const std::shared_ptr<Channel>& channel) {
    std::lock_guard lock(m_mutex);
    std::vector<std::weak_ptr<Channel>> live;
    for (auto& weak : m_channels) {
        if (!weak.expired())
            live.push_back(std::move(weak));
    }
    live.push_back(channel);
    m_channels.swap(live);
}

std::vector<std::shared_ptr<Channel>> BrokerCore::channels() {
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<Channel>> result;
    for (auto& weak : m_channels) {
        if (auto channel = weak.lock())
            result.push_back(std::move(channel));
    }
    return result;
}

void BrokerCore::shutDown() {
    for (const auto& channel : channels())
        channel->close();
    m_pool.stop();
}

} // namespace AppServiceDetails

using AppServiceDetails::BrokerCore;
using AppServiceDetails::Channel;

// ---- the broker ------------------------------------------------------------------------------

AppServiceBroker& AppServiceBroker::instance() {
    static AppServiceBroker* broker = new AppServiceBroker();
    return *broker;
}

AppServiceBroker::AppServiceBroker(AppServiceBrokerSettings settings)
    : m_core(std::make_shared<BrokerCore>(settings)) {}

AppServiceBroker::~AppServiceBroker() {
    m_core->shutDown();
}

void AppServiceBroker::registerService(const std::string& packageFamilyName, const std::string& serviceName,
                                       const std::string& libraryBaseName,
                                       const std::string& activatableClassId) {
    m_core->registerService(packageFamilyName, serviceName, {libraryBaseName, activatableClassId});
}

void AppServiceBroker::setLibraryFolder(const std::string& folder) {
    m_core->setLibraryFolder(folder);
}
std::string AppServiceBroker::libraryFolder() const {
    return m_core->libraryFolder();
}
void AppServiceBroker::setSettings(const AppServiceBrokerSettings& settings) {
    m_core->setSettings(settings);
}
AppServiceBrokerSettings AppServiceBroker::settings() const {
    return m_core->settings();
}

void AppServiceBroker::forceCloseServiceSides() {
    for (const auto& channel : m_core->channels())
        channel->forceCloseServiceSide();
}

void AppServiceBroker::failNextSends(int count) {
    m_core->failNextSends(count);
}

// ---- the client's end ------------------------------------------------------------------------

AppServiceConnection::AppServiceConnection(AppServiceBroker& broker)
    : m_channel(std::make_shared<Channel>(broker.core())) {
    broker.core()->addChannel(m_channel);
}

AppServiceConnection::~AppServiceConnection() {
    m_channel->close();
}

void AppServiceConnection::setAppServiceName(const std::string& name) {
    m_channel->setName(name);
}
std::string AppServiceConnection::appServiceName() const {
    return m_channel->name();
}
void AppServiceConnection::setPackageFamilyName(const std::string& name) {
    m_channel->setFamily(name);
}
std::string AppServiceConnection::packageFamilyName() const {
    return m_channel->family();
}
AppServiceConnectionStatus AppServiceConnection::open() {
    return m_channel->open();
}
AppServiceResponse AppServiceConnection::sendMessage(const ValueSet& message) {
    return m_channel->send(message);
}
int64_t AppServiceConnection::addServiceClosed(ClosedHandler handler) {
    return m_channel->addClosedHandler(std::move(handler));
}
void AppServiceConnection::removeServiceClosed(int64_t token) {
    m_channel->removeClosedHandler(token);
}
void AppServiceConnection::close() {
    m_channel->close();
}

} // namespace Ondrix::Platform
