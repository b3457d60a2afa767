/*
 * Runs libusb's event handling on a background thread and passes hot-plug events on as posted
 * notifications. The constructor starts the loop; the destructor ends it through m_stop, a
 * notification and a libusb interrupt, because the loop may be sleeping either in libusb or in its
 * retry pause. The hot-plug target and handle sit behind m_hotplugMutex, which the callback on the
 * event thread shares with the calls that start and stop monitoring.
 */
#include "usb/Libusb/LibusbContext.h"

#include "usb/AbstractUsbManager.h"
#include "usb/UsbFailure.h"

#include <sys/time.h>

namespace OndrixUsbLibrary {

LibusbContext::LibusbContext(const LibusbApi& api, const LibusbSettings& settings)
    : m_api(api), m_settings(settings) {
    const int rc = m_api.init(&m_context);
    if (rc != LIBUSB_SUCCESS)
        ONDRIX_USB_FAIL("OndrixUsbLibrary::LibusbContext::LibusbContext",
                        "Couldn't start libusb: " + libusbErrorName(m_api, rc));
    m_eventThread = std::thread([this] { eventLoop(); });
}

LibusbContext::~LibusbContext() {
    stopHotplug();
    {
        // Set under the mutex although the flag is atomic: otherwise the loop could check it, miss
        // the notification and then sleep through the whole retry pause.
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stop.store(true);
    }
    m_stopChanged.notify_all();
    m_api.interruptEventHandler(m_context);
    // The join comes before the exit, since the loop uses m_context until it returns.
    m_eventThread.join();
    m_api.exit(m_context);
}

bool LibusbContext::hasHotplug() const {
    return m_api.hasCapability(LIBUSB_CAP_HAS_HOTPLUG) != 0;
}

void LibusbContext::startHotplug(uint16_t vendorId, AbstractUsbManager& manager) {
    stopHotplug();
    {
        // The target is set before the registration because an event can arrive as soon as libusb
        // has the callback.
        std::lock_guard<std::mutex> lock(m_hotplugMutex);
        m_hotplugTarget = &manager;
    }
    // No LIBUSB_HOTPLUG_ENUMERATE: devices present at the start are what the first listing finds.
    libusb_hotplug_callback_handle handle{};
    const int rc = m_api.hotplugRegisterCallback(
        m_context, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, 0, vendorId,
        LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, &LibusbContext::onHotplug, this, &handle);
    std::lock_guard<std::mutex> lock(m_hotplugMutex);
    if (rc != LIBUSB_SUCCESS) {
        m_hotplugTarget = nullptr;
        ONDRIX_USB_FAIL("OndrixUsbLibrary::LibusbContext::startHotplug",
                        "Couldn't start device monitoring: " + libusbErrorName(m_api, rc));
    }
    m_hotplugHandle = handle;
    m_hotplugRegistered = true;
}

void LibusbContext::stopHotplug() {
    bool registered = false;
    libusb_hotplug_callback_handle handle{};
    {
        // Cleared first and apart from the deregistration: a callback running now finishes its
        // post under this lock, and later ones find no target.
        std::lock_guard<std::mutex> lock(m_hotplugMutex);
        m_hotplugTarget = nullptr;
        registered = m_hotplugRegistered;
        handle = m_hotplugHandle;
        m_hotplugRegistered = false;
    }
    // Called without m_hotplugMutex held, so the callback is never kept waiting for libusb's own
    // work here.
    if (registered)
        m_api.hotplugDeregisterCallback(m_context, handle);
}

int LIBUSB_CALL LibusbContext::onHotplug(libusb_context*, libusb_device*, libusb_hotplug_event, void* user) {
    auto* self = static_cast<LibusbContext*>(user);
    std::lock_guard<std::mutex> lock(self->m_hotplugMutex);
    if (self->m_hotplugTarget)
        self->m_hotplugTarget->postDevicesChanged();
    return 0; // stay registered
}

void LibusbContext::eventLoop() {
    const auto wait = m_settings.eventWait;
    while (!m_stop.load()) {
        timeval timeout{};
        // Splits milliseconds into seconds and microseconds: 1500 gives 1 and 500000, the default
        // 60000 gives 60 and 0.
        timeout.tv_sec = static_cast<time_t>(wait.count() / 1000);
        timeout.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
        const int rc = m_api.handleEventsTimeoutCompleted(m_context, &timeout, nullptr);
        if (rc == LIBUSB_SUCCESS || rc == LIBUSB_ERROR_INTERRUPTED || rc == LIBUSB_ERROR_TIMEOUT)
            continue;
        // A failing event wait would otherwise spin; it is tried again after a pause.
        std::unique_lock<std::mutex> lock(m_stopMutex);
        m_stopChanged.wait_for(lock, m_settings.eventRetryPause, [this] { return m_stop.load(); });
    }
}

} // namespace OndrixUsbLibrary
