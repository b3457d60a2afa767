#pragma once
// The device network library's log lines as a test sees them: "<level>|<message>" lines of its
// logger, taken from the libraries' log sink, with the logger's level set for the test and put
// back to off afterwards.

#include "support/LogCapture.h"

#include "logging/Logging.h"

namespace TestSupport {

LogCapture
captureDeviceNetworkLog(Ondrix::DeviceNetwork::LogLevel level = Ondrix::DeviceNetwork::LogLevel::Trace);

} // namespace TestSupport
