#pragma once
// Every wait of the library on a device, in one place: each is named, bounded, and shortened by
// tests (ScopedTimeouts).

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Ondrix::DeviceNetwork {

struct Timeouts {
    // The device's Run or Fail after a task's StatusTask Created. A caller on the GUI thread
    // (the property editor starting its task) waits this long at most.
    std::chrono::milliseconds launch{5000};
    // Each reply of the property task: a status, a header, a part, a key.
    std::chrono::milliseconds propertyReply{5000};
};

Timeouts timeouts();
void setTimeouts(const Timeouts& value);

// Tests: other time-outs for as long as it lives.
class ScopedTimeouts {
public:
    explicit ScopedTimeouts(const Timeouts& value) : m_saved(timeouts()) { setTimeouts(value); }
    ~ScopedTimeouts() { setTimeouts(m_saved); }
    ScopedTimeouts(const ScopedTimeouts&) = delete;
    ScopedTimeouts& operator=(const ScopedTimeouts&) = delete;

private:
    Timeouts m_saved;
};

} // namespace Ondrix::DeviceNetwork
