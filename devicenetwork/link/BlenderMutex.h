#pragma once

#include <mutex>

namespace Ondrix::DeviceNetwork {

// One recursive lock over every outgoing queue and address table of the library: pushes from
// caller threads and the read thread, buffer fills from send threads, and resets.
std::recursive_mutex& blenderMutex();

} // namespace Ondrix::DeviceNetwork
