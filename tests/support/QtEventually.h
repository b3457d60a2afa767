#pragma once
// Waits for a state that the Qt event loop brings about (a window drawn, a queued call run, a
// page pushed): events are processed while the condition is polled, until it holds or the limit
// is over. The default limit is the hang guard, as for the waits on other threads.

#include "support/HangGuard.h"

#include <QtTest/QTest>

#include <chrono>

namespace TestSupport {

// Whether the condition held within the limit.
template <class Condition>
bool eventuallyProcessingEvents(Condition condition, std::chrono::milliseconds limit = kHangGuard) {
    return QTest::qWaitFor([&] { return static_cast<bool>(condition()); }, static_cast<int>(limit.count()));
}

} // namespace TestSupport
