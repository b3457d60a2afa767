#pragma once
// The device network library's log lines as a test sees them: "<level>|<message>" lines from a
// sink on the library's logger, with the logger's level set for the test and put back to off
// afterwards.

#include "support/LogCapture.h"

#include <spdlog/common.h>

namespace TestSupport {

LogCapture captureDeviceNetworkLog(spdlog::level::level_enum level = spdlog::level::trace);

} // namespace TestSupport
