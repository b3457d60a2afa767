// A serving library for the broker's tests: its task answers by the request's "action".
#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/Platform/AppServiceTask.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace Ondrix;
using namespace Ondrix::Platform;
using InterfaceContract::InterfacedObjectRef;

namespace {

// The tests read these through the exported functions at the end. They are atomic because
// handlers, the detached reply thread and the reading test can be on different threads.
std::atomic<int> g_canceled{0};
// Here and in the second reply's status, -1 means that nothing has been recorded yet.
std::atomic<int> g_lastReason{-1};
std::atomic<int> g_secondReplyStatus{-1};
std::atomic<int> g_laterRequestsSeen{0};
std::atomic<int> g_sleepRequestsSeen{0};

// Serve holds the task open with a deferral, NoDeferral registers the same handlers without one,
// and Fail throws out of run() before registering anything.
enum class RunMode { Serve, NoDeferral, Fail };

class TestTask : public InterfaceContract::InterfacedObject {
public:
    explicit TestTask(RunMode mode = RunMode::Serve) : m_mode(mode) {}

    // The deferral is stored before either handler is registered, so a cancellation or an "end"
    // request that arrives at once already finds it to complete.
    void run(IBackgroundTaskInstance* taskInstance) {
        if (m_mode == RunMode::Fail)
            throw std::runtime_error("the task cannot start");
        if (m_mode == RunMode::Serve) {
            std::lock_guard lock(m_mutex);
            m_deferral = getDeferral(taskInstance);
        }
        // The handlers are called after run() has returned, so they hold the task through this
        // reference instead of a bare this.
        InterfacedObjectRef<TestTask> self(this);
        addCanceled(taskInstance, [self](IBackgroundTaskInstance*, BackgroundTaskCancellationReason reason) {
            // The reason is stored before the count goes up, so a test that has seen the new count
            // does not read the reason from before it.
            g_lastReason = static_cast<int>(reason);
            ++g_canceled;
            self->completeTask();
        });
        addRequestReceived(appServiceConnection(taskInstance).get(),
                           [self](IAppServiceConnection*, IAppServiceRequestReceivedEventArgs* args) {
                               self->onRequest(args);
                           });
    }

    // Both a cancellation and an "end" request lead here, perhaps at the same time. Moving the
    // deferral out under the lock lets one of them complete it, and the other finds null. The
    // completing call is made after the lock is released, so a cancellation raised from within it
    // could take the mutex again without deadlock. Under NoDeferral there is nothing to complete.
    void completeTask() {
        InterfaceContract::InterfacePtr<IDeferral> deferral;
        {
            std::lock_guard lock(m_mutex);
            deferral = std::move(m_deferral);
        }
        if (deferral)
            complete(deferral.get());
    }

    // A message without "action" is echoed. An action not listed here falls through with neither
    // reply nor deferral, like a handler that ignores its request.
    void onRequest(IAppServiceRequestReceivedEventArgs* args) {
        auto request = getRequest(args);
        const ValueSet message = requestMessage(request.get());
        const std::string action = message.hasKey("action") ? message.lookupString("action") : "echo";
        if (action == "echo") {
            sendResponse(request.get(), message);
        } else if (action == "throw") {
            throw std::runtime_error("handler failed");
        } else if (action == "noreply") {
            // Takes a deferral and completes it at once, so the request ends through its deferral
            // and with no response sent.
            complete(getDeferral(args).get());
        } else if (action == "release") {
            getDeferral(args); // let go without completing it
        } else if (action == "later") {
            // The deferral must be taken before this handler returns, since the reply comes 50 ms
            // later from another thread. That thread copies the request, the deferral and the
            // message, because the locals are gone by then. It replies first and completes second;
            // the other way round the request would end unanswered.
            auto deferral = getDeferral(args);
            ++g_laterRequestsSeen;
            std::thread([request, deferral, message] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                sendResponse(request.get(), message);
                complete(deferral.get());
            }).detach();
        } else if (action == "twice") {
            sendResponse(request.get(), message);
            // The first reply has already settled the request, so this records what a service is
            // told about a reply that came too late.
            g_secondReplyStatus = static_cast<int>(sendResponse(request.get(), message));
        } else if (action == "sleep") {
            // Counted before the sleep, so a test can wait until the handler is surely running and
            // act while it is busy.
            ++g_sleepRequestsSeen;
            // "ms" has to be present as an int64_t; a value of another type makes std::get throw.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::get<int64_t>(message.lookup("ms"))));
        } else if (action == "end") {
            sendResponse(request.get(), message);
            completeTask();
        }
    }

    InterfaceContract::Details::InterfaceEntry<IBackgroundTask, TestTask> m_task{this};

private:
    RunMode m_mode;
    // Guards m_deferral, which run() fills and completeTask() empties, possibly on different
    // threads.
    std::mutex m_mutex;
    InterfaceContract::InterfacePtr<IDeferral> m_deferral;
};

// The activation factory is given only a type, so each mode other than Serve needs a type of its
// own whose default constructor sets it.
template <RunMode Mode> class ModeTask : public TestTask {
public:
    ModeTask() : TestTask(Mode) {}
};

} // namespace

// The out parameter is written only after a name has matched, so an unknown class leaves it
// untouched and reports kClassNotAvailable. detach() hands the reference to the caller, who then
// has to release it.
extern "C" ONDRIX_EXPORT int32_t DllGetActivationFactory(ArrayIn<char> classId, IInterface** factory) {
    return InterfaceContract::Details::invoke([&] {
        const std::string name = InterfaceContract::toString(classId);
        InterfaceContract::InterfacePtr<IInterface> made;
        if (name == "Test.AppService")
            made =
                InterfaceContract::makeInterfaced<ActivationFactory<TestTask>>()->asInterface<IInterface>();
        else if (name == "Test.NoDeferral")
            made = InterfaceContract::makeInterfaced<ActivationFactory<ModeTask<RunMode::NoDeferral>>>()
                       ->asInterface<IInterface>();
        else if (name == "Test.FailingRun")
            made = InterfaceContract::makeInterfaced<ActivationFactory<ModeTask<RunMode::Fail>>>()
                       ->asInterface<IInterface>();
        else
            throw InterfaceContract::Exception(kClassNotAvailable, "no class " + name);
        *factory = made.detach();
    });
}

// Unloading is allowed only at a count of zero, because a living object still needs this library's
// code.
extern "C" ONDRIX_EXPORT int32_t DllCanUnloadNow() {
    return InterfaceContract::moduleState().liveObjects.load() == 0 ? kMayUnload : kMayNotUnload;
}

extern "C" ONDRIX_EXPORT int32_t testAppServiceCanceledCount() {
    return g_canceled.load();
}
extern "C" ONDRIX_EXPORT int32_t testAppServiceLastReason() {
    return g_lastReason.load();
}
extern "C" ONDRIX_EXPORT int32_t testAppServiceSecondReplyStatus() {
    return g_secondReplyStatus.load();
}
extern "C" ONDRIX_EXPORT int32_t testAppServiceLaterRequestsSeen() {
    return g_laterRequestsSeen.load();
}

extern "C" ONDRIX_EXPORT int32_t testAppServiceSleepRequestsSeen() {
    return g_sleepRequestsSeen.load();
}
