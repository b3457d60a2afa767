#pragma once

#include "usb/IUsbObserver.h"
#include "usb/UsbDeviceImpl.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace OndrixUsbLibrary {

// The process-wide device manager of a backend: lists attached devices, opens them, and tells its
// observers of every arrival and removal.
//
// Observers are told on a notification thread that the manager owns, never on a thread that
// delivers transfer completions: an observer rescans and opens or closes devices, which waits for
// completions. The thread runs while the manager is listening (from the first observer to the
// removal of the last).
class AbstractUsbManager {
public:
    AbstractUsbManager() = default;
    AbstractUsbManager(const AbstractUsbManager&) = delete;
    AbstractUsbManager& operator=(const AbstractUsbManager&) = delete;
    // A derived manager stops listening in its own destructor (stopListeningForDestruction), while
    // its backend still exists.
    virtual ~AbstractUsbManager();

    // The paths of attached devices with both ids; with either id missing, of every attached
    // device of the vendor-specific class.
    virtual std::vector<std::string> getDevices(std::optional<uint16_t> vendorId,
                                                std::optional<uint16_t> productId) = 0;

    // The observer is told of each later arrival or removal (twice if added twice). The first
    // observer starts the watching; the call returns once the first enumeration is done. Null is
    // ignored.
    virtual void addObserver(IUsbObserver* observer);
    // After it returns no notification of that observer starts. Removing the last observer stops
    // the watching. Null and unknown observers are ignored. Must not be called from inside
    // devicesChanged.
    virtual void removeObserver(IUsbObserver* observer);

    // Opens a device by a path that getDevices answered; throws when it cannot.
    virtual std::unique_ptr<UsbDeviceImpl> openDevice(const std::string& path) = 0;

    // Asks for one round of notifications, as an arrival or removal gives, on the notification
    // thread. Ignored while not listening. Callable from any thread, backends' event threads too.
    void postDevicesChanged();

    // A device's link failed while the device may still be attached: observers are told once, as
    // for an arrival, so that their rescan drops the device and opens it again. At most once per
    // kLinkFailureGap for one device path (later ones wait their turn), so a device that fails at
    // once whenever it is opened cannot keep the notification thread busy.
    void postLinkFailure(const std::string& path);
    static constexpr std::chrono::milliseconds kLinkFailureGap{1000};

    bool isListening() const { return m_listening.load(); }

protected:
    // Starts the backend's watching; returns when its first enumeration is done. Events reported
    // meanwhile notify nobody.
    virtual void startEventsListening() = 0;
    virtual void stopEventsListening() = 0;

    // For derived destructors: stops the watching (and the notification thread) if observers are
    // still registered when the manager goes.
    void stopListeningForDestruction();

    // For a backend that cannot report arrivals and removals: while listening, the notification
    // thread calls pollDeviceChanges every `interval` and notifies once per change it answers.
    // Empty stops the polling.
    void setPollInterval(std::optional<std::chrono::milliseconds> interval);
    // Runs on the notification thread; answers how many devices came or went since the last call.
    virtual int pollDeviceChanges() { return 0; }

private:
    void startNotificationThread();
    void stopNotificationThread();
    void notificationLoop();
    void notifyObservers();

    // Serialises adding and removing observers with the start and stop of the watching, so that
    // an observer added while the last one is being removed never finds a watching about to stop.
    // Separate from m_mutex, which the notification thread holds while it notifies.
    std::mutex m_lifecycleMutex;
    // Guards m_observers; held while observers are notified, so a removal waits for a notification
    // of its observer that is under way.
    std::mutex m_mutex;
    std::vector<IUsbObserver*> m_observers;
    std::atomic<bool> m_listening{false};

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    uint64_t m_pendingNotifications = 0;
    // Notifications due later (link failures waiting for their gap), and per device path the time
    // of its latest link-failure notification.
    std::multiset<std::chrono::steady_clock::time_point> m_timedNotifications;
    std::map<std::string, std::chrono::steady_clock::time_point> m_linkFailureTimes;
    bool m_stopNotifying = false;
    std::optional<std::chrono::milliseconds> m_pollInterval;
    bool m_pollChanged = false;
    std::thread m_notificationThread;
};

} // namespace OndrixUsbLibrary
