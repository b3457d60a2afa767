#pragma once

#include "usb/IAsyncResult.h"
#include "usb/Libusb/LibusbApi.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OndrixUsbLibrary {

class LibusbTransfer;

// The transfers of one opened device that libusb has not handed back yet. It owns them while
// they are in flight, so none is freed under libusb, whoever drops its result.
class LibusbTransferSet : public std::enable_shared_from_this<LibusbTransferSet> {
public:
    // Adds the transfer and submits it; answers libusb's code (the transfer is not kept on failure).
    int submit(const std::shared_ptr<LibusbTransfer>& transfer);
    // Cancels every transfer in flight and waits at most `timeout` until libusb has handed them
    // all back; answers whether it did.
    bool cancelAll(std::chrono::milliseconds timeout);
    // Gives up on the transfers still in flight: their waits fail, and they (with `keepAlive`,
    // what libusb needs to hand them back) stay allocated for good, since libusb may still write
    // into them.
    void abandon(std::shared_ptr<void> keepAlive);

private:
    friend class LibusbTransfer;
    friend class LibusbAsyncResult;
    static void LIBUSB_CALL onTransferDone(libusb_transfer* transfer);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<LibusbTransfer*, std::shared_ptr<LibusbTransfer>> m_inFlight;
    bool m_abandoned = false;
};

// One libusb transfer with a buffer of its own (libusb writes into it while the transfer is in
// flight; the caller's buffer is touched only inside wait) and its outcome.
class LibusbTransfer {
public:
    enum class Kind { BulkIn, BulkOut, Control };

    // `bufferSize` is the whole transfer buffer (with the 8 setup bytes of a control transfer).
    LibusbTransfer(const LibusbApi& api, std::shared_ptr<LibusbTransferSet> set, Kind kind,
                   std::size_t bufferSize);
    ~LibusbTransfer();
    LibusbTransfer(const LibusbTransfer&) = delete;
    LibusbTransfer& operator=(const LibusbTransfer&) = delete;

    libusb_transfer* raw() const { return m_transfer; }
    uint8_t* buffer() { return m_buffer.data(); }
    LibusbTransferSet& set() { return *m_set; }
    // Where wait copies what came in: the caller's buffer and its size.
    void setDestination(uint8_t* destination, uint32_t size) {
        m_destination = destination;
        m_destinationSize = size;
    }

private:
    friend class LibusbTransferSet;
    friend class LibusbAsyncResult;

    const LibusbApi& m_api;
    const std::shared_ptr<LibusbTransferSet> m_set;
    const Kind m_kind;
    libusb_transfer* m_transfer = nullptr;
    std::vector<uint8_t> m_buffer;
    uint8_t* m_destination = nullptr;
    uint32_t m_destinationSize = 0;
    // Guarded by the set's mutex.
    bool m_done = false;
    int m_status = LIBUSB_TRANSFER_COMPLETED;
    int m_actualLength = 0;
    bool m_copied = false;
};

// The result of one transfer started on a libusb device.
class LibusbAsyncResult final : public IAsyncResult {
public:
    explicit LibusbAsyncResult(std::shared_ptr<LibusbTransfer> transfer);
    // Cancels a transfer still in flight; its set keeps it until libusb hands it back, and
    // nothing is written into the caller's buffer after this returns.
    ~LibusbAsyncResult() override;

    // Answers the bytes transferred (a control transfer's data bytes); throws with libusb's name
    // of the transfer's status when it did not complete, and when its device gave up on it.
    uint32_t wait() override;

private:
    std::shared_ptr<LibusbTransfer> m_transfer;
};

} // namespace OndrixUsbLibrary
