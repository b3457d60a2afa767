#include "transport/Reaper.h"

namespace Ondrix::DeviceNetwork {

Reaper& Reaper::instance() {
    static Reaper* reaper = new Reaper();
    return *reaper;
}

Reaper::Reaper() : m_thread([this] { run(); }) {}

void Reaper::post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_changed.notify_all();
}

void Reaper::waitIdle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_work.empty() && !m_busy; });
}

void Reaper::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_work.empty(); });
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        m_busy = true;
        lock.unlock();
        work();
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

} // namespace Ondrix::DeviceNetwork
