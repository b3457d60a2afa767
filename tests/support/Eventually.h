#pragma once
// Waits for a state that another thread brings about: the condition is polled every few
// milliseconds until it holds or the limit is over. The default limit is the hang guard, so a
// late state on a loaded machine does not fail a test.

#include "support/HangGuard.h"

#include <chrono>
#include <thread>

namespace TestSupport {

// Whether the condition held within the limit.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = kHangGuard) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace TestSupport
