#pragma once

#include "usb/IAsyncResult.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace OndrixUsbLibrary {

// A transfer that ended before anyone waited for it.
class CompletedAsyncResult final : public IAsyncResult {
public:
    explicit CompletedAsyncResult(uint32_t transferred) : m_transferred(transferred) {}
    uint32_t wait() override { return m_transferred; }

private:
    uint32_t m_transferred;
};

// The reads in flight on an in endpoint of a backend that makes its transfers itself (the
// simulator, test backends): each delivered transfer completes the oldest pending read, so reads
// complete in the order they were issued. A transfer larger than the read's buffer fills it and
// its rest completes the next read. Once failed, pending and later reads fail with the text.
class InTransferQueue : public std::enable_shared_from_this<InTransferQueue> {
public:
    static std::shared_ptr<InTransferQueue> create() {
        return std::shared_ptr<InTransferQueue>(new InTransferQueue());
    }

    // The result keeps the queue alive; destroying it before the read ended cancels the read.
    std::unique_ptr<IAsyncResult> read(uint8_t* buffer, uint32_t size);
    void deliver(std::vector<uint8_t> transfer);
    void fail(const std::string& text);

    std::optional<std::string> failure() const;
    std::size_t pendingReads() const;
    // Transfers delivered that no read has taken yet.
    std::size_t undelivered() const;

private:
    InTransferQueue() = default;
    struct Read;
    class Result;
    void matchLocked();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Read>> m_reads;
    std::deque<std::vector<uint8_t>> m_transfers;
    std::optional<std::string> m_failure;
};

} // namespace OndrixUsbLibrary
