// The interfaces that cross between the app-service broker (in the client's module) and a
// library that serves an app service in process. They follow the interface contract: tables of
// pure virtual operations, fixed-width arguments, views in and sinks out. Value sets cross in
// the encoding of ValueSet::encode.
//
// A serving library exports two C entries:
//   int32_t DllGetActivationFactory(ArrayIn<char> activatableClassId, IInterface** factory);
//   int32_t DllCanUnloadNow();  // kMayUnload when none of its objects is alive, else kMayNotUnload
#pragma once

#include <Ondrix/InterfaceContract/InterfaceContract.h>

#include <cstdint>

namespace Ondrix::Platform {

using InterfaceContract::ArrayIn;
using InterfaceContract::ArrayOut;
using InterfaceContract::IInterface;
using InterfaceContract::InterfaceId;

inline constexpr int32_t kMayUnload = 0;    // S_OK
inline constexpr int32_t kMayNotUnload = 1; // S_FALSE
// The class id names no class the library can make.
inline constexpr int32_t kClassNotAvailable = static_cast<int32_t>(0x80040111u);

using DllGetActivationFactoryFunction = int32_t (*)(ArrayIn<char> activatableClassId, IInterface** factory);
using DllCanUnloadNowFunction = int32_t (*)();

enum class AppServiceConnectionStatus : int32_t {
    Success = 0,
    AppNotInstalled = 1,       // no package of that family
    AppUnavailable = 2,        // the serving library cannot be loaded or activated
    AppServiceUnavailable = 3, // the package has no such service, or its task did not start
    Unknown = 4,               // already opened, closed, or the task did not start in time
};

enum class AppServiceResponseStatus : int32_t {
    Success = 0,
    Failure = 1, // no reply: the service is gone, its handler failed, or it finished without one
    ResourceLimitsExceeded = 2,
    Unknown = 3, // no reply within the broker's request time-out
};

enum class AppServiceClosedStatus : int32_t {
    Completed = 0, // the service task ended by itself
    Canceled = 1,  // the service side went away
    ResourceLimitsExceeded = 2,
    Unknown = 3,
};

enum class BackgroundTaskCancellationReason : int32_t {
    Abort = 0,       // the service side is being closed from outside
    Terminating = 1, // the client closed its connection or the broker shuts down
};

struct IBackgroundTaskInstance;
struct IAppServiceConnection;
struct IAppServiceRequest;
struct IAppServiceRequestReceivedEventArgs;

// Made by a library's activation factory for its activatable class.
struct IActivationFactory : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("18f57278-02cd-4fd6-aabb-183b132aae50");
    virtual int32_t activateInstance(IInterface** instance) = 0;

protected:
    ~IActivationFactory() = default;
};

// The service's entry; Run is called once, on a broker thread.
struct IBackgroundTask : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("7dcccd72-e7be-4583-a0d8-8c8d259d2bec");
    virtual int32_t run(IBackgroundTaskInstance* taskInstance) = 0;

protected:
    ~IBackgroundTask() = default;
};

// A deferral of a task or of a request: complete() once; releasing it uncompleted completes it.
struct IDeferral : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("8c2125c2-2105-4391-9dab-d1bf27c7f574");
    virtual int32_t complete() = 0;

protected:
    ~IDeferral() = default;
};

struct IBackgroundTaskCanceledHandler : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("45c5a741-b1f0-4352-9cc6-24764c9542fd");
    // reason: a BackgroundTaskCancellationReason.
    virtual int32_t invoke(IBackgroundTaskInstance* sender, int32_t reason) = 0;

protected:
    ~IBackgroundTaskCanceledHandler() = default;
};

struct IBackgroundTaskInstance : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("28aaf3c5-27ff-4f1c-babc-9b31d2164af2");
    // While a task deferral is outstanding the task lives on after Run returns.
    virtual int32_t getDeferral(IDeferral** deferral) = 0;
    virtual int32_t addCanceled(IBackgroundTaskCanceledHandler* handler, int64_t* token) = 0;
    virtual int32_t removeCanceled(int64_t token) = 0;
    // Answers IAppServiceTriggerDetails for an app-service task.
    virtual int32_t getTriggerDetails(IInterface** details) = 0;

protected:
    ~IBackgroundTaskInstance() = default;
};

struct IAppServiceTriggerDetails : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("0a3b8b1e-afcb-4014-9e16-d455803071cc");
    virtual int32_t getName(ArrayOut<char> name) = 0;
    virtual int32_t getCallerPackageFamilyName(ArrayOut<char> familyName) = 0;
    virtual int32_t getAppServiceConnection(IAppServiceConnection** connection) = 0;

protected:
    ~IAppServiceTriggerDetails() = default;
};

struct IAppServiceRequestReceivedHandler : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("966279d5-a060-4df6-85f9-88e8dc8fedf7");
    virtual int32_t invoke(IAppServiceConnection* sender, IAppServiceRequestReceivedEventArgs* args) = 0;

protected:
    ~IAppServiceRequestReceivedHandler() = default;
};

// The service's side of a connection.
struct IAppServiceConnection : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("cbb6705a-7413-41ea-8d2c-ea2f4caf68f3");
    virtual int32_t addRequestReceived(IAppServiceRequestReceivedHandler* handler, int64_t* token) = 0;
    virtual int32_t removeRequestReceived(int64_t token) = 0;

protected:
    ~IAppServiceConnection() = default;
};

struct IAppServiceRequestReceivedEventArgs : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("1940851d-3b0e-4ce8-8fb7-dd47c431dbc8");
    virtual int32_t getRequest(IAppServiceRequest** request) = 0;
    // While a request deferral is outstanding the request may be answered after the handler
    // returned.
    virtual int32_t getDeferral(IDeferral** deferral) = 0;

protected:
    ~IAppServiceRequestReceivedEventArgs() = default;
};

struct IAppServiceRequest : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("989f900f-4f70-44bf-8b36-5a5420ce13f4");
    virtual int32_t getMessage(ArrayOut<uint8_t> encodedMessage) = 0;
    // status: an AppServiceResponseStatus; Failure when the request was already answered or
    // given up.
    virtual int32_t sendResponse(ArrayIn<uint8_t> encodedMessage, int32_t* status) = 0;

protected:
    ~IAppServiceRequest() = default;
};

} // namespace Ondrix::Platform

namespace Ondrix::InterfaceContract::Details {

using ::Ondrix::Platform::IActivationFactory;
using ::Ondrix::Platform::IAppServiceConnection;
using ::Ondrix::Platform::IAppServiceRequest;
using ::Ondrix::Platform::IAppServiceRequestReceivedEventArgs;
using ::Ondrix::Platform::IAppServiceRequestReceivedHandler;
using ::Ondrix::Platform::IAppServiceTriggerDetails;
using ::Ondrix::Platform::IBackgroundTask;
using ::Ondrix::Platform::IBackgroundTaskCanceledHandler;
using ::Ondrix::Platform::IBackgroundTaskInstance;
using ::Ondrix::Platform::IDeferral;

template <class Core> struct Forwarder<IActivationFactory, Core> : Forwarder<IInterface, Core> {
    int32_t activateInstance(IInterface** instance) override {
        return this->call([&](auto& impl) { impl.activateInstance(instance); });
    }
};

template <class Core> struct Forwarder<IBackgroundTask, Core> : Forwarder<IInterface, Core> {
    int32_t run(IBackgroundTaskInstance* taskInstance) override {
        return this->call([&](auto& impl) { impl.run(taskInstance); });
    }
};

template <class Core> struct Forwarder<IDeferral, Core> : Forwarder<IInterface, Core> {
    int32_t complete() override {
        return this->call([&](auto& impl) { impl.complete(); });
    }
};

template <class Core> struct Forwarder<IBackgroundTaskCanceledHandler, Core> : Forwarder<IInterface, Core> {
    int32_t invoke(IBackgroundTaskInstance* sender, int32_t reason) override {
        return this->call([&](auto& impl) { impl.invoke(sender, reason); });
    }
};

template <class Core> struct Forwarder<IBackgroundTaskInstance, Core> : Forwarder<IInterface, Core> {
    int32_t getDeferral(IDeferral** deferral) override {
        return this->call([&](auto& impl) { impl.getDeferral(deferral); });
    }
    int32_t addCanceled(IBackgroundTaskCanceledHandler* handler, int64_t* token) override {
        return this->call([&](auto& impl) { impl.addCanceled(handler, token); });
    }
    int32_t removeCanceled(int64_t token) override {
        return this->call([&](auto& impl) { impl.removeCanceled(token); });
    }
    int32_t getTriggerDetails(IInterface** details) override {
        return this->call([&](auto& impl) { impl.getTriggerDetails(details); });
    }
};

template <class Core> struct Forwarder<IAppServiceTriggerDetails, Core> : Forwarder<IInterface, Core> {
    int32_t getName(ArrayOut<char> name) override {
        return this->call([&](auto& impl) { impl.getName(name); });
    }
    int32_t getCallerPackageFamilyName(ArrayOut<char> familyName) override {
        return this->call([&](auto& impl) { impl.getCallerPackageFamilyName(familyName); });
    }
    int32_t getAppServiceConnection(IAppServiceConnection** connection) override {
        return this->call([&](auto& impl) { impl.getAppServiceConnection(connection); });
    }
};

template <class Core>
struct Forwarder<IAppServiceRequestReceivedHandler, Core> : Forwarder<IInterface, Core> {
    int32_t invoke(IAppServiceConnection* sender, IAppServiceRequestReceivedEventArgs* args) override {
        return this->call([&](auto& impl) { impl.invoke(sender, args); });
    }
};

template <class Core> struct Forwarder<IAppServiceConnection, Core> : Forwarder<IInterface, Core> {
    int32_t addRequestReceived(IAppServiceRequestReceivedHandler* handler, int64_t* token) override {
        return this->call([&](auto& impl) { impl.addRequestReceived(handler, token); });
    }
    int32_t removeRequestReceived(int64_t token) override {
        return this->call([&](auto& impl) { impl.removeRequestReceived(token); });
    }
};

template <class Core>
struct Forwarder<IAppServiceRequestReceivedEventArgs, Core> : Forwarder<IInterface, Core> {
    int32_t getRequest(IAppServiceRequest** request) override {
        return this->call([&](auto& impl) { impl.getRequest(request); });
    }
    int32_t getDeferral(IDeferral** deferral) override {
        return this->call([&](auto& impl) { impl.getDeferral(deferral); });
    }
};

template <class Core> struct Forwarder<IAppServiceRequest, Core> : Forwarder<IInterface, Core> {
    int32_t getMessage(ArrayOut<uint8_t> encodedMessage) override {
        return this->call([&](auto& impl) { impl.getMessage(encodedMessage); });
    }
    int32_t sendResponse(ArrayIn<uint8_t> encodedMessage, int32_t* status) override {
        return this->call([&](auto& impl) { impl.sendResponse(encodedMessage, status); });
    }
};

} // namespace Ondrix::InterfaceContract::Details
