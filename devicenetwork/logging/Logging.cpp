/*
 * Hands finished log text to the framework's sink, keeps the single logger, names levels and task
 * statuses, and applies a new level.
 */
#include "logging/Logging.h"

#include <Log/Log.h>

namespace Ondrix::DeviceNetwork {

void Logger::write(LogLevel level, std::string_view text) {
    // The cast carries the number over unchanged, so both level enumerations must be numbered
    // alike.
    OndrixFramework::Log::write(static_cast<OndrixFramework::Log::Level>(level), kName, text);
}

Logger& deviceNetworkLogger() {
    static Logger* logger = new Logger();
    return *logger;
}

std::string_view logLevelName(int32_t level) {
    static constexpr std::string_view names[] = {"Trace", "Debug",    "Info", "Warning",
                                                 "Error", "Critical", "Off"};
    return level >= 0 && level <= 6 ? names[level] : std::string_view();
}

std::string_view taskStatusName(uint8_t status) {
    static constexpr std::string_view names[] = {"Created", "Run", "Finished", "Fail"};
    return status <= 3 ? names[status] : std::string_view("Wrong task status");
}

void setLogLevelImpl(int32_t level) {
    Logger& logger = deviceNetworkLogger();
    // Written before the change, so it appears only when the level in force lets info through.
    logger.info("Mdn change log level to {}", LogLevelName{level});
    // Off is in range and silences everything; 7 or -1 has an empty name in the line above and
    // leaves the level as it was.
    if (level >= static_cast<int32_t>(LogLevel::Trace) && level <= static_cast<int32_t>(LogLevel::Off))
        logger.setLevel(static_cast<LogLevel>(level));
}

} // namespace Ondrix::DeviceNetwork
