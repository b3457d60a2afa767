// The libraries' one log sink. A line is a level, the name of the logger that wrote it and its
// text without a line end. Where it goes, first match:
// - the callback set in this module (a host that links the library in, or a test);
// - the host that loaded this module at run time, through the sink it offers beside its unloader
//   (the program puts the line into its log categories);
// - standard error, as "[HH:MM:SS.mmm][thread][level] name: text" and "\n".
// Filtering is the writer's: a logger decides which levels it writes (the device network's is off
// until a host sets its level); the sink passes on every line it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace OndrixFramework::Log {

// Numbered as they cross to a host.
enum class Level : int32_t {
    Trace = 0,
    Debug = 1,
    Info = 2,
    Warning = 3,
    Error = 4,
    Critical = 5,
};

using Callback = std::function<void(Level level, std::string_view name, std::string_view text)>;

// Replaces the callback; an empty one returns to the host's sink or standard error. Lines being
// written meanwhile finish with the callback they started with.
void setCallback(Callback callback);

// Writes one line; safe from every thread. A callback that throws loses its line and nothing else.
void write(Level level, std::string_view name, std::string_view text);

inline void warning(std::string_view name, std::string_view text) {
    write(Level::Warning, name, text);
}

// "trace", "debug", "info", "warning", "error", "critical"; "critical" for a number out of range.
std::string_view levelName(Level level);
// A level as it crossed: out of range reads as critical, so a line is never lost to a wrong number.
Level levelFromNumber(int32_t number);

// The standard error line without its time and thread: "[level] name: text".
std::string describe(Level level, std::string_view name, std::string_view text);

} // namespace OndrixFramework::Log
