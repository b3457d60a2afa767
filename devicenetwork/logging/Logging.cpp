#include "logging/Logging.h"

#include <Log/Log.h>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>

namespace Ondrix::DeviceNetwork {

namespace {

// Hands each message to the libraries' log sink under the logger's name, with its level; the
// sink or the host adds time, thread and line end. The base sink's mutex serialises writers.
class FrameworkLogSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        const int level = static_cast<int>(message.level);
        if (level < 0 || level > static_cast<int>(OndrixFramework::Log::Level::Critical))
            return;
        OndrixFramework::Log::write(static_cast<OndrixFramework::Log::Level>(level),
                                    std::string_view(message.logger_name.data(), message.logger_name.size()),
                                    std::string_view(message.payload.data(), message.payload.size()));
    }
    void flush_() override {}
};

std::shared_ptr<spdlog::logger> makeLogger() {
    auto sink = std::make_shared<FrameworkLogSink>();
    auto logger = std::make_shared<spdlog::logger>("factory_log", sink);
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
