#pragma once
// The device network library's log lines as a test sees them: a sink on the library's logger
// that keeps "<level>|<message>" lines, with the logger's level set for the test and put back to
// off afterwards.

#include "logging/Logging.h"
#include "support/HangGuard.h"

#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Ondrix::DeviceNetwork::Testing {

using ::TestSupport::kHangGuard;

class CapturedLog {
public:
    explicit CapturedLog(spdlog::level::level_enum level = spdlog::level::trace);
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> lines() const;
    // Lines that hold the text.
    std::size_t count(const std::string& text) const;
    bool contains(const std::string& text) const { return count(text) > 0; }
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout = kHangGuard,
                 std::size_t times = 1) const;
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> m_sink;
};

} // namespace Ondrix::DeviceNetwork::Testing
