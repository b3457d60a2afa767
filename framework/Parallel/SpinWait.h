#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

namespace OndrixFramework {

// Pauses the processor briefly inside a spin loop (a hint to the core, not a sleep).
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins until `done` answers true or `limit` has passed, without sleeping; answers the last
// answer of `done`. For hand-overs between threads that usually take microseconds, where putting
// a thread to sleep and waking it would cost more than the wait itself. `done` must be cheap (an
// atomic load).
template <typename Done> bool spinUntil(Done&& done, std::chrono::nanoseconds limit) {
    if (done()) {
        return true;
    }
    if (limit <= std::chrono::nanoseconds::zero()) {
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + limit;
    for (unsigned round = 1;; ++round) {
        spinPause();
        if (done()) {
            return true;
        }
        // The clock is read now and then only: it costs more than a look at the flag.
        if (round % 64 == 0 && std::chrono::steady_clock::now() >= until) {
            return done();
        }
    }
}

// Locks `mutex`, trying for up to `limit` without sleeping first: for a lock that other threads
// hold only for a moment while handing work over, where going to sleep on it would cost more
// than the wait.
template <typename Mutex> std::unique_lock<Mutex> lockSpinning(Mutex& mutex, std::chrono::nanoseconds limit) {
    std::unique_lock<Mutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock() && !spinUntil([&lock] { return lock.try_lock(); }, limit)) {
        lock.lock();
    }
    return lock;
}

} // namespace OndrixFramework
