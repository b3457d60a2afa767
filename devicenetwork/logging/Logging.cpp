#include "logging/Logging.h"

#include <Ondrix/Platform/AppModel.h>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>

namespace Ondrix::DeviceNetwork {

namespace {

// Writes each formatted line to the platform's debug output; the base sink's mutex serialises
// writers.
class DebugOutputSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        spdlog::memory_buf_t line;
        formatter_->format(message, line);
        Platform::debugOutput(std::string_view(line.data(), line.size()));
    }
    void flush_() override {}
};

std::shared_ptr<spdlog::logger> makeLogger() {
    auto sink = std::make_shared<DebugOutputSink>();
    auto logger = std::make_shared<spdlog::logger>("factory_log", sink);
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "[%H:%M:%S.%e][%t][%l] %v", spdlog::pattern_time_type::local, "\r\n"));
    logger->set_level(spdlog::level::off);
    return logger;
}

} // namespace

spdlog::logger& deviceNetworkLogger() {
    static std::shared_ptr<spdlog::logger>* logger = new std::shared_ptr<spdlog::logger>(makeLogger());
    return **logger;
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
    spdlog::logger& logger = deviceNetworkLogger();
    // Written before the change, so it appears only when the level in force lets info through.
    logger.info("Mdn change log level to {}", LogLevelName{level});
    if (level >= 0 && level <= 6)
        logger.set_level(static_cast<spdlog::level::level_enum>(level));
}

} // namespace Ondrix::DeviceNetwork
