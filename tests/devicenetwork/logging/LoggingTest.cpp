// The library's logger as its host sees it: each message reaches the libraries' log sink once,
// under the name "factory_log", at its level, as the bare message (the sink or the host adds
// time, thread and line end); nothing at all while the level is off.

#include "logging/Logging.h"

#include <Log/Log.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

using namespace Ondrix::DeviceNetwork;

namespace {

// "<level>|<name>|<text>" for each line the sink is given while it lives; the level is put back to
// off afterwards.
class SinkLines {
public:
    explicit SinkLines(LogLevel level) {
        OndrixFramework::Log::setCallback(
            [this](OndrixFramework::Log::Level lineLevel, std::string_view name, std::string_view text) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lines.push_back(std::string(OndrixFramework::Log::levelName(lineLevel)) + "|" +
                                  std::string(name) + "|" + std::string(text));
            });
        deviceNetworkLogger().setLevel(level);
    }
    ~SinkLines() {
        deviceNetworkLogger().setLevel(LogLevel::Off);
        OndrixFramework::Log::setCallback({});
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace

TEST(LibraryLogSink, EachLevelArrivesUnderTheLoggersNameWithoutLineEnd) {
    SinkLines sink(LogLevel::Trace);
    deviceNetworkLogger().trace("t {}", 1);
    deviceNetworkLogger().debug("d");
    deviceNetworkLogger().info("i");
    deviceNetworkLogger().warn("w");
    deviceNetworkLogger().error("e");
    deviceNetworkLogger().critical("c");
    CustomLogger(0x2a).warn("node {}", "line");
    EXPECT_EQ(sink.lines(),
              (std::vector<std::string>{"trace|factory_log|t 1", "debug|factory_log|d", "info|factory_log|i",
                                        "warning|factory_log|w", "error|factory_log|e",
                                        "critical|factory_log|c", "warning|factory_log|N [0x2a] node line"}));
}

TEST(LibraryLogSink, NothingArrivesWhileTheLevelIsOff) {
    SinkLines sink(LogLevel::Off);
    deviceNetworkLogger().critical("critical text");
    CustomLogger(0x12).critical("node text");
    setLogLevelImpl(7);
    EXPECT_TRUE(sink.lines().empty());
}

TEST(LibraryLogSink, LevelsBelowTheOneInForceAreLeftOut) {
    SinkLines sink(LogLevel::Warning);
    deviceNetworkLogger().info("quiet");
    deviceNetworkLogger().warn("loud");
    setLogLevelImpl(2); // from warning: its own info line is left out, then info is let through
    deviceNetworkLogger().info("now heard");
    EXPECT_EQ(sink.lines(),
              (std::vector<std::string>{"warning|factory_log|loud", "info|factory_log|now heard"}));
}
