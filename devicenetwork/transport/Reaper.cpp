/*
 * Hands every caller the same heap object, which static destruction leaves alone.
 */
#include "transport/Reaper.h"

namespace Ondrix::DeviceNetwork {

Reaper& Reaper::instance() {
    static Reaper* reaper = new Reaper();
    return *reaper;
}

} // namespace Ondrix::DeviceNetwork
