#include "tasks/Timeouts.h"

namespace Ondrix::DeviceNetwork {

namespace {

// Read by device and caller threads while a test may change them.
std::atomic<int64_t> launchMs{Timeouts{}.launch.count()};
std::atomic<int64_t> propertyReplyMs{Timeouts{}.propertyReply.count()};

} // namespace

Timeouts timeouts() {
    Timeouts value;
    value.launch = std::chrono::milliseconds(launchMs.load());
    value.propertyReply = std::chrono::milliseconds(propertyReplyMs.load());
    return value;
}

void setTimeouts(const Timeouts& value) {
    launchMs.store(value.launch.count());
    propertyReplyMs.store(value.propertyReply.count());
}

} // namespace Ondrix::DeviceNetwork
