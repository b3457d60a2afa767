#include "usb/Libusb/LibusbAsyncResult.h"

#include "usb/UsbFailure.h"

#include <algorithm>
#include <cstring>

namespace OndrixUsbLibrary {

namespace {

// What a device gave up on at close: libusb may still hand it back, so it is never freed.
void keepForever(std::shared_ptr<void> object) {
    static std::mutex* mutex = new std::mutex();
    static auto* kept = new std::vector<std::shared_ptr<void>>();
    std::lock_guard<std::mutex> lock(*mutex);
    kept->push_back(std::move(object));
}

} // namespace

int LibusbTransferSet::submit(const std::shared_ptr<LibusbTransfer>& transfer) {
    transfer->raw()->callback = &LibusbTransferSet::onTransferDone;
    transfer->raw()->user_data = transfer.get();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inFlight.emplace(transfer.get(), transfer);
    }
    // Not under the lock: libusb takes locks of its own here that its event thread may hold
    // while it calls onTransferDone.
    const int rc = transfer->m_api.submitTransfer(transfer->raw());
    if (rc != LIBUSB_SUCCESS) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_inFlight.erase(transfer.get());
        }
        m_changed.notify_all();
    }
    return rc;
}

bool LibusbTransferSet::cancelAll(std::chrono::milliseconds timeout) {
    std::vector<std::shared_ptr<LibusbTransfer>> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_inFlight)
            pending.push_back(entry.second);
    }
    // One that completed meanwhile answers "not found", which is what we want anyway.
    for (const auto& transfer : pending)
        transfer->m_api.cancelTransfer(transfer->raw());
    pending.clear();
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_inFlight.empty(); });
}

void LibusbTransferSet::abandon(std::shared_ptr<void> keepAlive) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_abandoned = true;
    }
    m_changed.notify_all();
    keepForever(shared_from_this());
    keepForever(std::move(keepAlive));
}

void LIBUSB_CALL LibusbTransferSet::onTransferDone(libusb_transfer* raw) {
    auto* transfer = static_cast<LibusbTransfer*>(raw->user_data);
    const std::shared_ptr<LibusbTransferSet> set = transfer->m_set;
    {
        std::lock_guard<std::mutex> lock(set->m_mutex);
        transfer->m_done = true;
        transfer->m_status = raw->status;
        transfer->m_actualLength = raw->actual_length;
        const auto it = set->m_inFlight.find(transfer);
        if (it != set->m_inFlight.end()) {
            std::shared_ptr<LibusbTransfer> owner = std::move(it->second);
            set->m_inFlight.erase(it);
            // Freed here, under the lock, when its result is gone already (libusb allows freeing a
            // transfer from its own callback): whoever sees the set empty, close above all, sees
            // every transfer it owned freed, not one still about to be freed on this thread.
            owner.reset();
        }
    }
    set->m_changed.notify_all();
}

LibusbTransfer::LibusbTransfer(const LibusbApi& api, std::shared_ptr<LibusbTransferSet> set, Kind kind,
                               std::size_t bufferSize)
    // A zero-length transfer still gets a valid buffer address.
    : m_api(api), m_set(std::move(set)), m_kind(kind), m_buffer(std::max<std::size_t>(bufferSize, 1)) {
    m_transfer = m_api.allocTransfer(0);
    if (!m_transfer)
        ONDRIX_USB_FAIL("OndrixUsbLibrary::LibusbTransfer::LibusbTransfer",
                        libusbErrorName(m_api, LIBUSB_ERROR_NO_MEM));
}

LibusbTransfer::~LibusbTransfer() {
    if (!m_transfer)
        return;
    // libusb may look through the handle while freeing (for its log), and the device may be
    // closed by now; the transfer is done with it.
    m_transfer->dev_handle = nullptr;
    m_api.freeTransfer(m_transfer);
}

LibusbAsyncResult::LibusbAsyncResult(std::shared_ptr<LibusbTransfer> transfer)
    : m_transfer(std::move(transfer)) {}

LibusbAsyncResult::~LibusbAsyncResult() {
    LibusbTransferSet& set = m_transfer->set();
    bool inFlight = false;
    {
        std::lock_guard<std::mutex> lock(set.m_mutex);
        inFlight = !m_transfer->m_done && !set.m_abandoned;
    }
    if (inFlight)
        m_transfer->m_api.cancelTransfer(m_transfer->raw());
}

uint32_t LibusbAsyncResult::wait() {
    LibusbTransfer& transfer = *m_transfer;
    LibusbTransferSet& set = transfer.set();
    std::unique_lock<std::mutex> lock(set.m_mutex);
    set.m_changed.wait(lock, [&] { return transfer.m_done || set.m_abandoned; });
    if (!transfer.m_done)
        ONDRIX_USB_FAIL("OndrixUsbLibrary::LibusbAsyncResult::wait",
                        "The device was closed while the transfer did not end");
    if (transfer.m_status != LIBUSB_TRANSFER_COMPLETED)
        ONDRIX_USB_FAIL("OndrixUsbLibrary::LibusbAsyncResult::wait",
                        libusbErrorName(transfer.m_api, transfer.m_status));
    const auto actual = static_cast<uint32_t>(std::max(transfer.m_actualLength, 0));
    if (!transfer.m_copied && transfer.m_destination) {
        transfer.m_copied = true;
        std::size_t offset = 0;
        bool in = transfer.m_kind == LibusbTransfer::Kind::BulkIn;
        if (transfer.m_kind == LibusbTransfer::Kind::Control) {
            offset = LIBUSB_CONTROL_SETUP_SIZE;
            in = (transfer.m_buffer[0] & LIBUSB_ENDPOINT_IN) != 0;
        }
        if (in) {
            const std::size_t room =
                std::min<std::size_t>(transfer.m_destinationSize, transfer.m_buffer.size() - offset);
            std::memcpy(transfer.m_destination, transfer.m_buffer.data() + offset,
                        std::min<std::size_t>(actual, room));
        }
    }
    return actual;
}

} // namespace OndrixUsbLibrary
