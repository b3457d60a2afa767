#pragma once
// The library's one logger, "factory_log": its messages go to the libraries' log sink (the host's
// log, or standard error with time, thread and level), off until a host sets a level. Node lines
// go through a CustomLogger that puts "N [0x<NodeUid>] " in front.

#include "logging/LogFormat.h"

#include <spdlog/logger.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace Ondrix::DeviceNetwork {

// Created at first use and never destroyed (device threads may log while the process exits).
// Tests may add a sink.
spdlog::logger& deviceNetworkLogger();

// Logs "Mdn change log level to <name>", then applies 0 trace .. 6 off; other values change nothing.
void setLogLevelImpl(int32_t level);

class CustomLogger {
public:
    explicit CustomLogger(NodeUid nodeUid) : m_nodeUid(nodeUid) {}

    // The message is a format string whose placeholders follow the prefix's own.
    template <class... Args>
    void log(spdlog::level::level_enum level, std::string_view message, Args&&... args) const {
        spdlog::logger& logger = deviceNetworkLogger();
        if (!logger.should_log(level))
            return;
        logger.log(level, fmt::runtime(std::string(kPrefix) + std::string(message)), m_nodeUid,
                   std::forward<Args>(args)...);
    }
    template <class... Args> void trace(std::string_view message, Args&&... args) const {
        log(spdlog::level::trace, message, std::forward<Args>(args)...);
    }
    template <class... Args> void debug(std::string_view message, Args&&... args) const {
        log(spdlog::level::debug, message, std::forward<Args>(args)...);
    }
    template <class... Args> void info(std::string_view message, Args&&... args) const {
        log(spdlog::level::info, message, std::forward<Args>(args)...);
    }
    template <class... Args> void warn(std::string_view message, Args&&... args) const {
        log(spdlog::level::warn, message, std::forward<Args>(args)...);
    }
    template <class... Args> void error(std::string_view message, Args&&... args) const {
        log(spdlog::level::err, message, std::forward<Args>(args)...);
    }
    template <class... Args> void critical(std::string_view message, Args&&... args) const {
        log(spdlog::level::critical, message, std::forward<Args>(args)...);
    }

    NodeUid nodeUid() const { return m_nodeUid; }

private:
    static constexpr std::string_view kPrefix = "N [0x{:x}] ";
    NodeUid m_nodeUid;
};

} // namespace Ondrix::DeviceNetwork
