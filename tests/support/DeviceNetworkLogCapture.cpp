/*
 * Routes the log sink's callback into a line buffer that the callback and the returned LogCapture
 * own together.
 */
#include "support/DeviceNetworkLogCapture.h"

#include <Log/Log.h>

#include <string>
#include <string_view>

namespace TestSupport {

LogCapture captureDeviceNetworkLog(Ondrix::DeviceNetwork::LogLevel level) {
    using Ondrix::DeviceNetwork::Logger;
    auto lines = std::make_shared<LogLines>();
    OndrixFramework::Log::setCallback([lines](OndrixFramework::Log::Level lineLevel, std::string_view name,
                                              std::string_view text) {
        if (name == Logger::kName)
            lines->append(std::string(OndrixFramework::Log::levelName(lineLevel)) + "|" + std::string(text));
    });
    Ondrix::DeviceNetwork::deviceNetworkLogger().setLevel(level);
    // Sink callback and logger level are shared by the whole process, so captures must not
    // overlap: the first to end silences the other too.
    return LogCapture(std::move(lines), [] {
        Ondrix::DeviceNetwork::deviceNetworkLogger().setLevel(Ondrix::DeviceNetwork::LogLevel::Off);
        OndrixFramework::Log::setCallback({});
    });
}

} // namespace TestSupport
