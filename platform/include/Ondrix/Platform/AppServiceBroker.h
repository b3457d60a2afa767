// App services on Linux: a broker in the client's own process. A connection names a package
// family and a service; the broker loads the library that serves it from beside the client's
// library, activates the service's class through the library's DllGetActivationFactory, runs
// its background task and carries request and reply value sets on threads of its own.
//
// The broker always answers: a handler that fails, a request finished without a reply, a service
// that is gone or one that does not answer in time gives the caller a failure status. Events
// (the client's closed event, the service's request and cancellation events) are fired with no
// broker lock held.
#pragma once

#include <Ondrix/Platform/AppServiceInterfaces.h>
#include <Ondrix/Platform/ValueSet.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Ondrix::Platform {

// How long open waits for the service's task to start, and a request for its reply.
inline constexpr std::chrono::milliseconds kDefaultOpenTimeout{10000};
inline constexpr std::chrono::milliseconds kDefaultRequestTimeout{30000};
// Handlers run on a pool that grows to this many threads; beyond it requests queue.
inline constexpr std::size_t kDefaultMaxBrokerThreads = 64;
// How long a caller looks for its reply, and a broker thread for the next request, before going
// to sleep: a request to a service in this process is usually answered in microseconds, less
// than it takes to put a thread to sleep and wake it again.
inline constexpr std::chrono::microseconds kDefaultHandOverSpin{50};

struct AppServiceBrokerSettings {
    std::chrono::milliseconds openTimeout = kDefaultOpenTimeout;
    std::chrono::milliseconds requestTimeout = kDefaultRequestTimeout;
    std::size_t maxThreads = kDefaultMaxBrokerThreads;
    std::chrono::microseconds handOverSpin = kDefaultHandOverSpin;
};

struct AppServiceResponse {
    AppServiceResponseStatus status = AppServiceResponseStatus::Unknown;
    ValueSet message;
};

namespace AppServiceDetails {
class Channel;
class BrokerCore;
} // namespace AppServiceDetails

class AppServiceBrokerTesting;

class AppServiceBroker {
public:
    // The process-wide broker, serving what its users register. Never destroyed, so that a
    // connection released during exit still finds it.
    static AppServiceBroker& instance();

    explicit AppServiceBroker(AppServiceBrokerSettings settings = {});
    // Closes every connection and waits for the broker's threads (and so for running handlers).
    ~AppServiceBroker();
    AppServiceBroker(const AppServiceBroker&) = delete;
    AppServiceBroker& operator=(const AppServiceBroker&) = delete;

    // Serves (family, service) with the library of that base name ("lib<base>.so" or
    // "<base>.so") and its activatable class.
    void registerService(const std::string& packageFamilyName, const std::string& serviceName,
                         const std::string& libraryBaseName, const std::string& activatableClassId);

    // Where serving libraries are loaded from. Empty (the default): the folder of the module
    // that links the broker, i.e. beside the client's library.
    void setLibraryFolder(const std::string& folder);
    std::string libraryFolder() const;

    void setSettings(const AppServiceBrokerSettings& settings);
    AppServiceBrokerSettings settings() const;

private:
    friend class AppServiceConnection;
    friend class AppServiceBrokerTesting;

    std::shared_ptr<AppServiceDetails::BrokerCore> m_core;
};

// The client's end of a connection. Its operations block the calling thread; events arrive on
// broker threads.
class AppServiceConnection {
public:
    using ClosedHandler = std::function<void(AppServiceClosedStatus)>;

    explicit AppServiceConnection(AppServiceBroker& broker = AppServiceBroker::instance());
    // Closes the connection (without waiting for the service to wind down).
    ~AppServiceConnection();
    AppServiceConnection(const AppServiceConnection&) = delete;
    AppServiceConnection& operator=(const AppServiceConnection&) = delete;

    void setAppServiceName(const std::string& name);
    std::string appServiceName() const;
    void setPackageFamilyName(const std::string& name);
    std::string packageFamilyName() const;

    // Activates the service and starts its task; a connection opens once.
    AppServiceConnectionStatus open();
    AppServiceResponse sendMessage(const ValueSet& message);
    // Fired once when the service side goes away (not when this side closes).
    int64_t addServiceClosed(ClosedHandler handler);
    void removeServiceClosed(int64_t token);
    void close();

private:
    std::shared_ptr<AppServiceDetails::Channel> m_channel;
};

} // namespace Ondrix::Platform
