#include "AbstractUsbManager.h"

#include <algorithm>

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

void AbstractUsbManager::startNotificationThread() {
    if (m_notificationThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_pendingNotifications = 0;
        m_stopNotifying = false;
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
    std::unique_lock<std::mutex> queue(m_queueMutex);
    for (;;) {
        m_queueChanged.wait(queue, [this] { return m_stopNotifying || m_pendingNotifications > 0; });
        if (m_stopNotifying)
            return;
        --m_pendingNotifications;
        queue.unlock();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_listening.load()) {
                for (IUsbObserver* observer : m_observers) {
                    try {
                        observer->devicesChanged();
                    } catch (...) {
                        // One observer's failure must not keep the others uninformed.
                    }
                }
            }
        }
        queue.lock();
    }
}

} // namespace OndrixUsbLibrary
