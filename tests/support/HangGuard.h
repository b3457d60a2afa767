#pragma once
// How long a test waits for a state before it counts the state as never coming. The bound only
// catches a hang: a loaded machine (two cores, a sanitizer's slowdown, a parallel ctest) can take
// seconds over a step that is instant alone, so a state that comes late must not fail a test. It
// stays well under the tests' CTest time-out. A test that asserts that something happens promptly
// compares with the time-out of the code that it must beat, not with this.

#include <chrono>

namespace TestSupport {

inline constexpr std::chrono::seconds kHangGuard{60};
// The same bound in the milliseconds that Qt's waits take.
inline constexpr int kHangGuardMs = static_cast<int>(std::chrono::milliseconds(kHangGuard).count());

} // namespace TestSupport
