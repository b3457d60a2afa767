#include "link/BlenderMutex.h"

namespace Ondrix::DeviceNetwork {

std::recursive_mutex& blenderMutex() {
    // Never destroyed: device threads may still push while the process exits.
    static std::recursive_mutex* mutex = new std::recursive_mutex();
    return *mutex;
}

} // namespace Ondrix::DeviceNetwork
