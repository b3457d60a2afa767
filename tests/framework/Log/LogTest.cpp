// The libraries' log sink: where a line goes (the callback, else the host that loaded the module,
// else standard error), what crosses with it, and that writing never throws.

#include <Log/Log.h>

#include <Ondrix/InterfaceContract/ILogSink.h>
#include <Ondrix/InterfaceContract/InterfaceContract.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace OndrixFramework;
using namespace Ondrix::InterfaceContract;

namespace {

// Owns copies of the name and text, because the callback gets views that need not outlive the
// call.
struct Line {
    Log::Level level;
    std::string name;
    std::string text;
};

// The lines the callback received while it lives; the sink falls back afterwards.
class CallbackLines {
public:
    // The callback captures this and may run on any thread that logs, hence the mutex around the
    // list.
    CallbackLines() {
        Log::setCallback([this](Log::Level level, std::string_view name, std::string_view text) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back({level, std::string(name), std::string(text)});
        });
    }
    // Withdrawn before the members are destroyed, since the callback writes to them through this.
    ~CallbackLines() { Log::setCallback({}); }
    std::vector<Line> lines() {
        // The copy is made under the lock, so the caller can go through it while further lines
        // arrive.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<Line> m_lines;
};

// A host's unloader that also offers its log, as the program's loaders do.
class HostSink : public InterfacedObject {
public:
    void unload() {}
    void write(int32_t level, ArrayIn<char> name, ArrayIn<char> text) {
        lines.push_back({static_cast<Log::Level>(level), toString(name), toString(text)});
    }
    std::vector<Line> lines;

private:
    // The two entries let one object answer both as unloader and as log: it is recorded in the
    // module as the first and receives its lines as the second.
    Details::InterfaceEntry<ILibraryUnloader, HostSink> m_unloader{this};
    Details::InterfaceEntry<ILogSink, HostSink> m_log{this};
};

// This module entered by a host, as getLibraryInterface records it; the unload sequence's
// release at the end.
class EnteredBy {
public:
    // The unloaders are state of the whole module, so the scope of this object bounds the time in
    // which the host receives lines.
    explicit EnteredBy(InterfacedObject* host) { moduleState().addUnloader(host->asInterface<IInterface>()); }
    ~EnteredBy() { moduleState().takeUnloaders(); }
};

// What the sink writes to standard error meanwhile.
class StandardError {
public:
    // Redirects the descriptor, not the stream, so whatever reaches descriptor 2 is caught by
    // either route. The flush first sends earlier buffered text to its real destination.
    StandardError() {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~StandardError() {
        restore();
        std::fclose(m_file);
    }
    // Ends the capture before reading, so later output goes to the real standard error. The rewind
    // is needed because duplicated descriptors share one file position, which stands at the end of
    // what was written.
    std::string text() {
        restore();
        std::string all;
        std::rewind(m_file);
        char buffer[4096];
        // A count of 0 ends the loop, and a short last block is appended with its actual length.
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, m_file))
            all.append(buffer, got);
        return all;
    }

private:
    void restore() {
        // After text() the destructor calls this again; the -1 keeps it from closing a descriptor
        // number that may meanwhile belong to something else.
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    int m_saved = -1;
    std::FILE* m_file = nullptr;
};

} // namespace

TEST(Log, TheCallbackReceivesEveryLevelWithItsNameAndText) {
    struct Case {
        Log::Level level;
        const char* levelName;
    };
    const Case cases[] = {
        {Log::Level::Trace, "trace"},     {Log::Level::Debug, "debug"}, {Log::Level::Info, "info"},
        {Log::Level::Warning, "warning"}, {Log::Level::Error, "error"}, {Log::Level::Critical, "critical"},
    };
    CallbackLines received;
    for (const Case& c : cases)
        Log::write(c.level, "factory_log", std::string("line at ") + c.levelName);
    const std::vector<Line> lines = received.lines();
    // Stops the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].levelName);
        EXPECT_EQ(lines[i].level, cases[i].level);
        EXPECT_EQ(lines[i].name, "factory_log");
        EXPECT_EQ(lines[i].text, std::string("line at ") + cases[i].levelName);
        EXPECT_EQ(Log::levelName(cases[i].level), cases[i].levelName);
        EXPECT_EQ(Log::levelFromNumber(static_cast<int32_t>(cases[i].level)), cases[i].level);
    }
}

TEST(Log, ANumberOutOfRangeReadsAsCritical) {
    // -1 and 6 lie just outside the six levels, 1000 far outside.
    for (int32_t number : {-1, 6, 1000})
        EXPECT_EQ(Log::levelFromNumber(number), Log::Level::Critical) << number;
}

TEST(Log, WithoutCallbackTheHostThatLoadedTheModuleGetsTheLine) {
    auto* host = new HostSink();
    // Keeps the host alive, so its lines can still be read after the module has let go of it.
    InterfacePtr<IInterface> keep = host->asInterface<IInterface>();
    {
        EnteredBy entered(host);
        Log::warning("storage", "Failed to open folder: group");
        // A callback set in the module takes precedence over the host.
        {
            CallbackLines received;
            Log::write(Log::Level::Info, "storage", "to the callback");
            EXPECT_EQ(received.lines().size(), 1u);
        }
        // Sent after the callback is gone, so it reaches the host again; the line in between must
        // not be among the host's two.
        Log::write(Log::Level::Error, "updateclient", "second");
    }
    ASSERT_EQ(host->lines.size(), 2u);
    EXPECT_EQ(host->lines[0].level, Log::Level::Warning);
    EXPECT_EQ(host->lines[0].name, "storage");
    EXPECT_EQ(host->lines[0].text, "Failed to open folder: group");
    EXPECT_EQ(host->lines[1].level, Log::Level::Error);
    EXPECT_EQ(host->lines[1].name, "updateclient");

    // Once the module let go of its unloaders, the host hears nothing more.
    StandardError error;
    Log::warning("storage", "after the unload");
    EXPECT_EQ(host->lines.size(), 2u);
    // The line is not lost: with neither callback nor host left, it falls through to standard
    // error.
    EXPECT_NE(error.text().find("after the unload"), std::string::npos);
}

TEST(Log, AnUnloaderWithoutALogIsPassedOver) {
    // Offers only the unloader interface, so asking it for a log finds nothing.
    struct PlainUnloader : InterfacedObject {
        void unload() {}
        Details::InterfaceEntry<ILibraryUnloader, PlainUnloader> entry{this};
    };
    auto* host = new HostSink();
    InterfacePtr<IInterface> keepHost = host->asInterface<IInterface>();
    InterfacePtr<IInterface> keepPlain = (new PlainUnloader())->asInterface<IInterface>();
    EnteredBy first(host);
    // Two unloaders are now recorded, and only the host's offers a log.
    moduleState().addUnloader(keepPlain);
    Log::warning("deviceupdate", "to the host");
    EXPECT_EQ(host->lines.size(), 1u);
}

TEST(Log, WithNeitherTheLineGoesToStandardErrorWithTimeThreadAndLevel) {
    StandardError error;
    Log::warning("storage", "Failed to open folder: a");
    Log::write(Log::Level::Debug, "factory_log", "Mdn change log level to Info");
    const std::string text = error.text();
    // The whole text has to match, for example [12:34:56.789][4711][warning] storage: and so on,
    // with a single newline ending each line.
    const std::regex layout(
        R"(\[\d\d:\d\d:\d\d\.\d\d\d\]\[\d+\]\[warning\] storage: Failed to open folder: a\n)"
        R"(\[\d\d:\d\d:\d\d\.\d\d\d\]\[\d+\]\[debug\] factory_log: Mdn change log level to Info\n)");
    EXPECT_TRUE(std::regex_match(text, layout)) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(Log, ACallbackThatThrowsLosesItsLineOnly) {
    Log::setCallback(
        [](Log::Level, std::string_view, std::string_view) { throw std::runtime_error("full"); });
    EXPECT_NO_THROW(Log::warning("storage", "lost"));
    // The callback outlives the test unless withdrawn, and later tests would then lose their lines
    // to it.
    Log::setCallback({});
}

TEST(Log, LinesFromManyThreadsWhileTheCallbackIsReplaced) {
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::atomic<int> counted{0};
    std::atomic<bool> done{false};
    // The replacement is the same counting callback, so each line counts whichever copy receives
    // it. If a writer ever found no callback during a swap, the total would fall short of 4 * 500
    // = 2000.
    const auto count = [&](Log::Level, std::string_view, std::string_view) { counted.fetch_add(1); };
    Log::setCallback(count);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([] {
            for (int i = 0; i < kLines; ++i)
                Log::write(Log::Level::Trace, "factory_log", "line");
        });
    std::thread replacer([&] {
        while (!done.load())
            Log::setCallback(count);
    });
    // The writers are joined before the replacer is told to stop, so the callback keeps being
    // swapped for as long as lines are written.
    for (auto& writer : writers)
        writer.join();
    done = true;
    replacer.join();
    Log::setCallback({});
    EXPECT_EQ(counted.load(), kThreads * kLines);
}
