/*
 * Holds the state one broker's channels have in common and runs their jobs on a pool of threads.
 * The mutex guards the settings and the channel list, while the count of failures to simulate is
 * atomic.
 */
#include "BrokerCore.h"

#include "Channel.h"

namespace Ondrix::Platform::AppServiceDetails {

BrokerCore::BrokerCore(AppServiceBrokerSettings settings)
    : m_settings(settings), m_pool(settings.maxThreads, OndrixFramework::WorkQueue::OnStop::RunQueued,
                                   OndrixFramework::WorkQueue::LateJobs::RunOnCaller) {
    m_pool.setSpin(settings.handOverSpin);
}

AppServiceBrokerSettings BrokerCore::settings() {
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void BrokerCore::setSettings(const AppServiceBrokerSettings& settings) {
    std::lock_guard lock(m_mutex);
    m_settings = settings;
    m_pool.setMaxThreads(settings.maxThreads);
    m_pool.setSpin(settings.handOverSpin);
}

bool BrokerCore::consumeFailedSend() {
    int pending = m_failSends.load(std::memory_order_relaxed);
    // A failed exchange reloads the count: with one failure left and two sends racing, one takes
    // it from 1 to 0 and the other sees 0 and goes on.
    while (pending > 0) {
        if (m_failSends.compare_exchange_weak(pending, pending - 1))
            return true;
    }
    return false;
}

void BrokerCore::addChannel(const std::shared_ptr<Channel>& channel) {
    std::lock_guard lock(m_mutex);
    // Expired entries are dropped at each addition, so the list does not grow with every
    // connection ever made.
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
    // Channels close before the pool stops, so that jobs posted by closing still run on it before
    // its threads are joined.
    for (const auto& channel : channels())
        channel->close();
    m_pool.stop();
}

} // namespace Ondrix::Platform::AppServiceDetails
