#pragma once

#include "Parallel/WorkQueue.h"

#include <functional>

namespace Ondrix::DeviceNetwork {

// The library's thread for teardowns that cannot run where they were triggered: a device whose
// last reference goes on one of its own threads is torn down here, which joins both of them.
// Created at first use and never destroyed.
class Reaper {
public:
    static Reaper& instance();

    void post(std::function<void()> work) { m_queue.post(std::move(work)); }
    // Tests: waits until everything posted so far has run.
    void waitIdle() { m_queue.waitIdle(); }

private:
    Reaper() = default;

    OndrixFramework::WorkQueue m_queue;
};

} // namespace Ondrix::DeviceNetwork
