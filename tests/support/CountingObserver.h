#pragma once
// A USB observer that counts its notifications and the threads they came on.

#include "support/HangGuard.h"
#include "usb/IUsbObserver.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace Ondrix::DeviceNetwork::Testing {

class CountingObserver final : public OndrixUsbLibrary::IUsbObserver {
public:
    void devicesChanged() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_threads.insert(std::this_thread::get_id());
        m_changed.notify_all();
    }
    // Waits until it was told `count` times; false only once the hang guard ran out.
    bool waitFor(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, ::TestSupport::kHangGuard, [&] { return m_count >= count; });
    }
    int count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }
    std::set<std::thread::id> threads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
    std::set<std::thread::id> m_threads;
};

} // namespace Ondrix::DeviceNetwork::Testing
