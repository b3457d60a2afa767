#pragma once

#include "usb/Libusb/LibusbApi.h"
#include "usb/Libusb/LibusbSettings.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace OndrixUsbLibrary {

class AbstractUsbManager;

// One libusb context with the one thread that handles its events: transfer completions and
// hot-plug events are delivered on that thread and nowhere else. Shared by the manager and every
// device opened through it, so the thread runs as long as any of them needs completions.
class LibusbContext {
public:
    // Initialises libusb and starts the event thread; throws a failure text when libusb cannot
    // start.
    LibusbContext(const LibusbApi& api, const LibusbSettings& settings);
    // Stops and joins the event thread, then ends libusb. Never runs on the event thread: devices
    // and results do not hold the context from their completion callbacks.
    ~LibusbContext();
    LibusbContext(const LibusbContext&) = delete;
    LibusbContext& operator=(const LibusbContext&) = delete;

    const LibusbApi& api() const { return m_api; }
    libusb_context* handle() const { return m_context; }
    const LibusbSettings& settings() const { return m_settings; }

    bool hasHotplug() const;
    // Each arrival or removal of a device with the vendor id posts one round of notifications to
    // the manager. Throws when libusb refuses the registration.
    void startHotplug(uint16_t vendorId, AbstractUsbManager& manager);
    // After it returns no hot-plug event reaches the manager.
    void stopHotplug();

private:
    static int LIBUSB_CALL onHotplug(libusb_context* context, libusb_device* device,
                                     libusb_hotplug_event event, void* user);
    void eventLoop();

    const LibusbApi& m_api;
    const LibusbSettings m_settings;
    libusb_context* m_context = nullptr;

    std::atomic<bool> m_stop{false};
    std::mutex m_stopMutex;
    std::condition_variable m_stopChanged;
    std::thread m_eventThread;

    // The callback runs on the event thread and only posts: an observer's rescan waits for
    // completions that this same thread delivers.
    std::mutex m_hotplugMutex;
    AbstractUsbManager* m_hotplugTarget = nullptr;
    bool m_hotplugRegistered = false;
    libusb_hotplug_callback_handle m_hotplugHandle{};
};

} // namespace OndrixUsbLibrary
