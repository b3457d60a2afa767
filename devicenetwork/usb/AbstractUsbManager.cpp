#include "usb/AbstractUsbManager.h"

#include <algorithm>
#include <chrono>

namespace OndrixUsbLibrary {

AbstractUsbManager::~AbstractUsbManager() {
    stopNotificationThread();
}

void AbstractUsbManager::addObserver(IUsbObserver* observer) {
    if (!observer)
        return;
    std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_observers.push_back(observer);
    }
    if (m_listening.load())
        return;
    startNotificationThread();
    try {
        startEventsListening();
    } catch (...) {
        // The caller goes away on this failure (a network fails its construction), so the
        // observer must not stay behind to be notified later.
        stopNotificationThread();
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = std::find(m_observers.rbegin(), m_observers.rend(), observer);
        if (it != m_observers.rend())
            m_observers.erase(std::next(it).base());
        throw;
    }
    m_listening.store(true);
}

void AbstractUsbManager::removeObserver(IUsbObserver* observer) {
    if (!observer)
        return;
    std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
    bool stop = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = std::find(m_observers.begin(), m_observers.end(), observer);
        if (it == m_observers.end())
            return;
        m_observers.erase(it);
        stop = m_observers.empty() && m_listening.load();
    }
    if (!stop)
        return;
    m_listening.store(false);
    try {
        stopEventsListening();
    } catch (...) {
        // The watching is over for us either way; a backend that failed to stop cleanly has
        // nobody left to tell.
    }
    stopNotificationThread();
}

void AbstractUsbManager::postDevicesChanged() {
    if (!m_listening.load())
        return;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        ++m_pendingNotifications;
    }
    m_queueChanged.notify_one();
}

void AbstractUsbManager::postLinkFailure(const std::string& path) {
    if (!m_listening.load())
        return;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        auto [entry, first] = m_linkFailureTimes.try_emplace(path, now);
        if (first) {
            ++m_pendingNotifications;
        } else if (entry->second > now) {
            // One is already waiting for its turn and will rescan this device too.
            return;
        } else {
            entry->second = std::max(now, entry->second + kLinkFailureGap);
            if (entry->second == now)
                ++m_pendingNotifications;
            else
                m_timedNotifications.insert(entry->second);
        }
    }
    m_queueChanged.notify_one();
}

void AbstractUsbManager::stopListeningForDestruction() {
    std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
    if (m_listening.exchange(false)) {
        try {
            stopEventsListening();
        } catch (...) {
        }
    }
    stopNotificationThread();
}

void AbstractUsbManager::setPollInterval(std::optional<std::chrono::milliseconds> interval) {
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_pollInterval = interval;
        m_pollChanged = true;
    }
    m_queueChanged.notify_one();
}

void AbstractUsbManager::startNotificationThread() {
    if (m_notificationThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_pendingNotifications = 0;
        m_timedNotifications.clear();
        m_stopNotifying = false;
        m_pollChanged = true;
    }
    m_notificationThread = std::thread([this] { notificationLoop(); });
}

void AbstractUsbManager::stopNotificationThread() {
    if (!m_notificationThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stopNotifying = true;
    }
    m_queueChanged.notify_one();
    m_notificationThread.join();
}

void AbstractUsbManager::notificationLoop() {
    using Clock = std::chrono::steady_clock;
    // The next comparison of the devices; none while the backend does not poll.
    bool polling = false;
    Clock::time_point nextPoll;
    std::unique_lock<std::mutex> queue(m_queueMutex);
    for (;;) {
        // Link failures waiting for their gap are due at their time.
        const auto due = [this] {
            return !m_timedNotifications.empty() && *m_timedNotifications.begin() <= Clock::now();
        };
        std::optional<Clock::time_point> wakeAt;
        // A link failure that waits for its gap, posted while this waits, is due before the
        // wake-up planned here (or none was planned): the wait ends so that it is planned again.
        const auto sooner = [&] {
            return !m_timedNotifications.empty() && (!wakeAt || *m_timedNotifications.begin() < *wakeAt);
        };
        const auto ready = [&] {
            return m_stopNotifying || m_pendingNotifications > 0 || m_pollChanged || due() || sooner();
        };
        if (polling)
            wakeAt = nextPoll;
        if (sooner())
            wakeAt = *m_timedNotifications.begin();
        if (wakeAt)
            m_queueChanged.wait_until(queue, *wakeAt, ready);
        else
            m_queueChanged.wait(queue, ready);
        if (m_stopNotifying)
            return;
        const bool pollDue = polling && Clock::now() >= nextPoll;
        if (m_pollChanged || pollDue) {
            m_pollChanged = false;
            polling = m_pollInterval.has_value();
            if (polling)
                nextPoll = Clock::now() + *m_pollInterval;
        }
        uint64_t rounds = 0;
        if (pollDue && polling) {
            queue.unlock();
            const int changes = m_listening.load() ? pollDeviceChanges() : 0;
            queue.lock();
            rounds = changes > 0 ? static_cast<uint64_t>(changes) : 0;
        }
        if (m_pendingNotifications > 0) {
            --m_pendingNotifications;
            ++rounds;
        } else if (due()) {
            m_timedNotifications.erase(m_timedNotifications.begin());
            ++rounds;
        }
        if (rounds == 0)
            continue;
        queue.unlock();
        for (uint64_t round = 0; round < rounds; ++round)
            notifyObservers();
        queue.lock();
    }
}

void AbstractUsbManager::notifyObservers() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_listening.load())
        return;
    for (IUsbObserver* observer : m_observers) {
        try {
            observer->devicesChanged();
        } catch (...) {
            // One observer's failure must not keep the others uninformed.
        }
    }
}

} // namespace OndrixUsbLibrary
