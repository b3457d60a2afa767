#include "support/DeviceNetworkLogCapture.h"

#include "logging/Logging.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>

namespace TestSupport {

namespace {

class Sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit Sink(std::shared_ptr<LogLines> lines) : m_lines(std::move(lines)) {
        set_formatter_(
            std::make_unique<spdlog::pattern_formatter>("%l|%v", spdlog::pattern_time_type::local, ""));
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        spdlog::memory_buf_t line;
        formatter_->format(message, line);
        m_lines->append(std::string(line.data(), line.size()));
    }
    void flush_() override {}

private:
    std::shared_ptr<LogLines> m_lines;
};

} // namespace

LogCapture captureDeviceNetworkLog(spdlog::level::level_enum level) {
    auto lines = std::make_shared<LogLines>();
    auto sink = std::make_shared<Sink>(lines);
    spdlog::logger& logger = Ondrix::DeviceNetwork::deviceNetworkLogger();
    logger.sinks().push_back(sink);
    logger.set_level(level);
    return LogCapture(std::move(lines), [sink] {
        spdlog::logger& library = Ondrix::DeviceNetwork::deviceNetworkLogger();
        library.set_level(spdlog::level::off);
        auto& sinks = library.sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    });
}

} // namespace TestSupport
