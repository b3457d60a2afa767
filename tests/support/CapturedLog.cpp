/*
 * Captures the device network logger's output in memory so that tests can query it or block on it.
 * Construction adds a sink to the shared logger. Each logged message is then formatted and stored
 * on the logging thread, which wakes waiters, while the query methods read under the same mutex.
 * Destruction turns logging off and detaches the sink.
 */
#include "support/CapturedLog.h"

#include <spdlog/pattern_formatter.h>

#include <algorithm>

namespace Ondrix::DeviceNetwork::Testing {

class CapturedLog::Sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    Sink() {
        // The empty last argument replaces the default line ending, so a stored line ends with its
        // message, as in "info|ready".
        set_formatter_(
            std::make_unique<spdlog::pattern_formatter>("%l|%v", spdlog::pattern_time_type::local, ""));
    }

    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(m_linesMutex);
        return m_lines;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_linesMutex);
        m_lines.clear();
    }
    template <class Predicate> bool waitFor(Predicate predicate, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_linesMutex);
        // The predicate runs with m_linesMutex held, so it must use the vector passed in; calling
        // lines() there would lock the mutex twice.
        return m_changed.wait_for(lock, timeout, [&] { return predicate(m_lines); });
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        spdlog::memory_buf_t line;
        formatter_->format(message, line);
        {
            std::lock_guard<std::mutex> lock(m_linesMutex);
            m_lines.emplace_back(line.data(), line.size());
        }
        m_changed.notify_all();
    }
    void flush_() override {}

private:
    std::mutex m_linesMutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

namespace {

// Counts lines, not occurrences: "info|retry retry" adds one for "retry". The level prefix is
// searched too, and an empty text matches every line.
std::size_t countIn(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

} // namespace

CapturedLog::CapturedLog(spdlog::level::level_enum level) : m_sink(std::make_shared<Sink>()) {
    spdlog::logger& logger = deviceNetworkLogger();
    logger.sinks().push_back(m_sink);
    logger.set_level(level);
}

CapturedLog::~CapturedLog() {
    spdlog::logger& logger = deviceNetworkLogger();
    logger.set_level(spdlog::level::off);
    auto& sinks = logger.sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
}

std::vector<std::string> CapturedLog::lines() const {
    return m_sink->lines();
}

std::size_t CapturedLog::count(const std::string& text) const {
    return countIn(m_sink->lines(), text);
}

// Lines stored before the call count as well, so a match already present returns at once; call
// clear() first to wait for a new one.
bool CapturedLog::waitFor(const std::string& text, std::chrono::milliseconds timeout,
                          std::size_t times) const {
    return m_sink->waitFor(
        [&](const std::vector<std::string>& lines) { return countIn(lines, text) >= times; }, timeout);
}

void CapturedLog::clear() {
    m_sink->clear();
}

} // namespace Ondrix::DeviceNetwork::Testing
