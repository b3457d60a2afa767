// What every connection of one broker shares: its settings, the registry of services, the
// threads that dispatch and wind down, and the list of open connections.
#pragma once

#include "ServiceActivation.h"

#include "Parallel/WorkQueue.h"

#include <Ondrix/Platform/AppServiceBroker.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Ondrix::Platform::AppServiceDetails {

class Channel;

class BrokerCore {
public:
    explicit BrokerCore(AppServiceBrokerSettings settings);

    // On a dispatch thread; once the broker has shut down, on the caller's thread.
    void post(std::function<void()> job) { m_pool.post(std::move(job)); }

    AppServiceBrokerSettings settings();
    void setSettings(const AppServiceBrokerSettings& settings);
    ServiceRegistry& registry() { return m_registry; }

    void addChannel(const std::shared_ptr<Channel>& channel);
    std::vector<std::shared_ptr<Channel>> channels();
    // Closes every connection and waits for the broker's threads.
    void shutDown();

    // Testing: the next count sends fail without reaching a service. A send looks at one atomic
    // and takes no lock unless failures are pending.
    void failNextSends(int count) { m_failSends.store(count < 0 ? 0 : count); }
    bool consumeFailedSend();

private:
    std::mutex m_mutex;
    AppServiceBrokerSettings m_settings;
    ServiceRegistry m_registry;
    std::atomic<int> m_failSends{0};
    std::vector<std::weak_ptr<Channel>> m_channels;
    // Grows on demand up to the settings' limit, so that a handler that blocks keeps no other
    // request from being dispatched until the limit is reached; shut-down runs what is queued.
    OndrixFramework::WorkQueue m_pool;
};

} // namespace Ondrix::Platform::AppServiceDetails
