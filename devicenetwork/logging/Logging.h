#pragma once
// The library's one logger, "factory_log": each message goes, formatted, with its level and the
// logger's name to the libraries' log sink (the host's log, or standard error with time, thread
// and level); off until a host sets a level. Node lines go through a CustomLogger that puts
// "N [0x<NodeUid>] " in front.

#include "logging/LogFormat.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace Ondrix::DeviceNetwork {

// Numbered as setLogLevel takes them.
enum class LogLevel : int32_t {
    Trace = 0,
    Debug = 1,
    Info = 2,
    Warning = 3,
    Error = 4,
    Critical = 5,
    Off = 6,
};

class Logger {
public:
    static constexpr std::string_view kName = "factory_log";

    LogLevel level() const { return m_level.load(std::memory_order_relaxed); }
    void setLevel(LogLevel level) { m_level.store(level, std::memory_order_relaxed); }
    bool shouldLog(LogLevel level) const {
        return level != LogLevel::Off && static_cast<int32_t>(level) >= static_cast<int32_t>(this->level());
    }

    // Formats only when the level lets the message through. A message that cannot be formatted is
    // written as its format string: a log line never throws.
    template <class... Args>
    void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) const {
        if (!shouldLog(level))
            return;
        std::string text;
        try {
            text = fmt::format(format, std::forward<Args>(args)...);
        } catch (...) {
            const fmt::string_view raw = format;
            text.assign(raw.data(), raw.size());
        }
        write(level, text);
    }
    template <class... Args> void trace(fmt::format_string<Args...> format, Args&&... args) const {
        log(LogLevel::Trace, format, std::forward<Args>(args)...);
    }
    template <class... Args> void debug(fmt::format_string<Args...> format, Args&&... args) const {
        log(LogLevel::Debug, format, std::forward<Args>(args)...);
    }
    template <class... Args> void info(fmt::format_string<Args...> format, Args&&... args) const {
        log(LogLevel::Info, format, std::forward<Args>(args)...);
    }
    template <class... Args> void warn(fmt::format_string<Args...> format, Args&&... args) const {
        log(LogLevel::Warning, format, std::forward<Args>(args)...);
    }
    template <class... Args> void error(fmt::format_string<Args...> format, Args&&... args) const {
        log(LogLevel::Error, format, std::forward<Args>(args)...);
    }
    template <class... Args> void critical(fmt::format_string<Args...> format, Args&&... args) const {
        log(LogLevel::Critical, format, std::forward<Args>(args)...);
    }

private:
    // To the libraries' log sink; safe from every thread.
    static void write(LogLevel level, std::string_view text);

    std::atomic<LogLevel> m_level{LogLevel::Off};
};

// Created at first use and never destroyed (device threads may log while the process exits).
Logger& deviceNetworkLogger();

// Logs "Mdn change log level to <name>", then applies 0 trace .. 6 off; other values change nothing.
void setLogLevelImpl(int32_t level);

class CustomLogger {
public:
    explicit CustomLogger(NodeUid nodeUid) : m_nodeUid(nodeUid) {}

    // The message is a format string whose placeholders follow the prefix's own.
    template <class... Args> void log(LogLevel level, std::string_view message, Args&&... args) const {
        Logger& logger = deviceNetworkLogger();
        if (!logger.shouldLog(level))
            return;
        const std::string format = std::string(kPrefix) + std::string(message);
        logger.log(level, fmt::runtime(format), m_nodeUid, std::forward<Args>(args)...);
    }
    template <class... Args> void trace(std::string_view message, Args&&... args) const {
        log(LogLevel::Trace, message, std::forward<Args>(args)...);
    }
    template <class... Args> void debug(std::string_view message, Args&&... args) const {
        log(LogLevel::Debug, message, std::forward<Args>(args)...);
    }
    template <class... Args> void info(std::string_view message, Args&&... args) const {
        log(LogLevel::Info, message, std::forward<Args>(args)...);
    }
    template <class... Args> void warn(std::string_view message, Args&&... args) const {
        log(LogLevel::Warning, message, std::forward<Args>(args)...);
    }
    template <class... Args> void error(std::string_view message, Args&&... args) const {
        log(LogLevel::Error, message, std::forward<Args>(args)...);
    }
    template <class... Args> void critical(std::string_view message, Args&&... args) const {
        log(LogLevel::Critical, message, std::forward<Args>(args)...);
    }

    NodeUid nodeUid() const { return m_nodeUid; }

private:
    static constexpr std::string_view kPrefix = "N [0x{:x}] ";
    NodeUid m_nodeUid;
};

} // namespace Ondrix::DeviceNetwork
