// One request on its way from a client to the service: answered once, by a reply, a failure or
// the time-out, whichever comes first.
#pragma once

#include <Ondrix/Platform/AppServiceInterfaces.h>
#include <Ondrix/Platform/ValueSet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace Ondrix::Platform::AppServiceDetails {

class PendingRequest {
public:
    explicit PendingRequest(std::vector<uint8_t> message) : m_message(std::move(message)) {}

    const std::vector<uint8_t>& message() const { return m_message; }

    // The first outcome wins; false when the request was already answered or given up. The reply
    // is handed over decoded: the caller gets it as the service's side checked it, without
    // decoding it again.
    bool finish(AppServiceResponseStatus status, ValueSet reply = {});

    // The handlers are about to see the request: from now on only they answer it, so a closing
    // connection cannot report a failure for a request that may still be carried out (a caller
    // would retry it, and the late first run could overwrite what came after). False when the
    // request was already answered.
    bool start();
    // A closing connection gives up the requests that no handler has seen.
    void abandonIfNotStarted();

    void deferralTaken();
    void deferralCompleted();
    void dispatchReturned();

    // Waits for the outcome, looking for it without sleeping for the first `spin`; gives up with
    // Unknown after the time-out.
    std::pair<AppServiceResponseStatus, ValueSet> wait(std::chrono::milliseconds timeout,
                                                       std::chrono::microseconds spin = {});

private:
    // Handled without a reply once the handlers returned and every deferral is completed.
    template <class F> void settle(F change);

    const std::vector<uint8_t> m_message;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = false;
    // m_finished for a waiter that spins without the lock.
    std::atomic<bool> m_done{false};
    bool m_started = false;
    bool m_dispatchReturned = false;
    int m_deferrals = 0;
    AppServiceResponseStatus m_status = AppServiceResponseStatus::Unknown;
    ValueSet m_reply;
};

} // namespace Ondrix::Platform::AppServiceDetails
