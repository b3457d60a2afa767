/*
 * Pairs incoming transfers with waiting buffers, first in, first out, under one mutex. read and
 * deliver each append to their own deque and then call matchLocked, which copies until one of the
 * deques is empty. Result::wait sleeps on the shared condition variable until its own Read is
 * done. fail ends the pending reads and is permanent: nothing clears m_failure.
 */
#include "usb/InTransferQueue.h"

#include "usb/UsbFailure.h"

#include <algorithm>
#include <cstring>

namespace OndrixUsbLibrary {

struct InTransferQueue::Read {
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    bool done = false;
    uint32_t transferred = 0;
    std::optional<std::string> failure;
};

class InTransferQueue::Result final : public IAsyncResult {
public:
    Result(std::shared_ptr<InTransferQueue> queue, std::shared_ptr<Read> read)
        : m_queue(std::move(queue)), m_read(std::move(read)) {}

    // Once the Read is out of the deque, matchLocked can no longer copy into the caller's buffer,
    // so the caller may free it after this returns. A Read that was matched or failed has already
    // left the deque, and the erase then removes nothing.
    ~Result() override {
        std::lock_guard<std::mutex> lock(m_queue->m_mutex);
        auto& reads = m_queue->m_reads;
        reads.erase(std::remove(reads.begin(), reads.end(), m_read), reads.end());
    }

    uint32_t wait() override {
        std::unique_lock<std::mutex> lock(m_queue->m_mutex);
        m_queue->m_changed.wait(lock, [&] { return m_read->done; });
        if (m_read->failure)
            ONDRIX_USB_FAIL("OndrixUsbLibrary::InTransferQueue::Result::wait", *m_read->failure);
        return m_read->transferred;
    }

private:
    std::shared_ptr<InTransferQueue> m_queue;
    std::shared_ptr<Read> m_read;
};

std::unique_ptr<IAsyncResult> InTransferQueue::read(uint8_t* buffer, uint32_t size) {
    auto read = std::make_shared<Read>();
    read->buffer = buffer;
    read->size = size;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // After a failure the Read is done from the start and never queued, so its wait throws at
        // once.
        if (m_failure) {
            read->done = true;
            read->failure = m_failure;
        } else {
            m_reads.push_back(read);
            matchLocked();
        }
    }
    return std::make_unique<Result>(shared_from_this(), read);
}

void InTransferQueue::deliver(std::vector<uint8_t> transfer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failure)
        return;
    m_transfers.push_back(std::move(transfer));
    matchLocked();
}

void InTransferQueue::fail(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failure)
        return;
    m_failure = text;
    for (const auto& read : m_reads) {
        read->done = true;
        read->failure = text;
    }
    m_reads.clear();
    // Data that no read has taken is dropped, so later reads get the failure and not leftover
    // bytes.
    m_transfers.clear();
    m_changed.notify_all();
}

std::optional<std::string> InTransferQueue::failure() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

std::size_t InTransferQueue::pendingReads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reads.size();
}

std::size_t InTransferQueue::undelivered() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transfers.size();
}

void InTransferQueue::matchLocked() {
    bool changed = false;
    while (!m_reads.empty() && !m_transfers.empty()) {
        std::shared_ptr<Read> read = m_reads.front();
        m_reads.pop_front();
        std::vector<uint8_t>& transfer = m_transfers.front();
        // With a 10-byte transfer and a 4-byte read, n is 4 and the other 6 bytes stay in front
        // for the next read. A 3-byte transfer ends an 8-byte read with 3. An empty one ends a
        // read with 0 and is popped.
        const auto n = static_cast<uint32_t>(std::min<std::size_t>(transfer.size(), read->size));
        if (n > 0)
            std::memcpy(read->buffer, transfer.data(), n);
        read->transferred = n;
        read->done = true;
        if (n < transfer.size())
            transfer.erase(transfer.begin(), transfer.begin() + n);
        else
            m_transfers.pop_front();
        changed = true;
    }
    // Waiters share one condition variable, so waking just one could pick a thread whose own Read
    // is still pending.
    if (changed)
        m_changed.notify_all();
}

} // namespace OndrixUsbLibrary
