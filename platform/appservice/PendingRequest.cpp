/*
 * Settles the race between everything that can end a request: a reply, a closing connection,
 * handlers that return without answering, and the time-out. Each path tests and sets m_finished
 * under the mutex, so exactly one outcome is stored and later ones are dropped. The atomic m_done
 * mirrors that flag for the spinning phase of the wait.
 */
#include "PendingRequest.h"

#include "Parallel/SpinWait.h"

namespace Ondrix::Platform::AppServiceDetails {

bool PendingRequest::finish(AppServiceResponseStatus status, ValueSet reply) {
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return false;
    m_finished = true;
    m_status = status;
    m_reply = std::move(reply);
    m_done.store(true, std::memory_order_release);
    m_changed.notify_all();
    return true;
}

bool PendingRequest::start() {
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return false;
    m_started = true;
    return true;
}

// Uses the same lock as start(), so a request is either abandoned or shown to the handlers, never
// both.
void PendingRequest::abandonIfNotStarted() {
    std::lock_guard lock(m_mutex);
    if (m_finished || m_started)
        return;
    m_finished = true;
    m_status = AppServiceResponseStatus::Failure;
    m_done.store(true, std::memory_order_release);
    m_changed.notify_all();
}

void PendingRequest::deferralTaken() {
    std::lock_guard lock(m_mutex);
    ++m_deferrals;
}

void PendingRequest::deferralCompleted() {
    settle([this] { --m_deferrals; });
}

void PendingRequest::dispatchReturned() {
    settle([this] { m_dispatchReturned = true; });
}

// For one caller, once: the reply is moved out. With a time-out of 1000 ms and a spin of 50 us,
// about 999.95 ms remain for the sleep. If the time is already used up, the predicate is still
// checked once, so an answer that has arrived is returned.
std::pair<AppServiceResponseStatus, ValueSet> PendingRequest::wait(std::chrono::milliseconds timeout,
                                                                   std::chrono::microseconds spin) {
    const auto started = std::chrono::steady_clock::now();
    OndrixFramework::spinUntil([this] { return m_done.load(std::memory_order_acquire); },
                               std::min<std::chrono::microseconds>(spin, timeout));
    // The time-out counts from the start, spin included.
    const auto left = timeout - (std::chrono::steady_clock::now() - started);
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, left, [this] { return m_finished; })) {
        m_finished = true;
        m_status = AppServiceResponseStatus::Unknown;
        m_done.store(true, std::memory_order_release);
    }
    return {m_status, std::move(m_reply)};
}

// The change runs under the lock and must not lock again. With one deferral open, dispatchReturned
// leaves the request waiting and the later completion ends it as Failure; in the other order the
// return ends it.
template <class F> void PendingRequest::settle(F change) {
    std::lock_guard lock(m_mutex);
    change();
    if (!m_finished && m_dispatchReturned && m_deferrals <= 0) {
        m_finished = true;
        m_status = AppServiceResponseStatus::Failure;
        m_done.store(true, std::memory_order_release);
        m_changed.notify_all();
    }
}

} // namespace Ondrix::Platform::AppServiceDetails
