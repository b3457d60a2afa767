/*
 * Sends each log line to the first sink available: the callback set in this module, then the
 * host's sink, then standard error. The callback sits in a shared slot guarded by a mutex, and
 * writers take a reference to it and call it without the lock. Only the standard error path adds
 * the time, the thread and the layout; the other two receive level, name and text separately.
 */
#include "Log/Log.h"

#include <Ondrix/InterfaceContract/ILogSink.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

namespace OndrixFramework::Log {

namespace {

struct CallbackSlot {
    std::mutex mutex;
    std::shared_ptr<const Callback> callback;
};

// Created at first use and never destroyed: device threads may log while the process exits.
CallbackSlot& slot() {
    static CallbackSlot* callbacks = new CallbackSlot();
    return *callbacks;
}

// Returns a counted reference, not the bare callback, so the lock is held just for the copy. A
// callback can therefore replace itself through setCallback without deadlock, and it stays alive
// until its call returns.
std::shared_ptr<const Callback> currentCallback() {
    CallbackSlot& callbacks = slot();
    std::lock_guard<std::mutex> lock(callbacks.mutex);
    return callbacks.callback;
}

// One write, so lines of several threads do not interleave.
void writeStandardError(const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        // The system may take fewer bytes than offered, so the loop goes on from the first byte
        // not yet written.
        const ssize_t written = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again.
        if (written < 0 && errno == EINTR)
            continue;
        // The rest of the line is dropped, since a failure of the last sink has nowhere to be
        // logged.
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

std::string timeAndThread() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The part within the current second: 12345 ms since the epoch gives 345.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "[%02d:%02d:%02d.%03d][%ld]", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(milliseconds), static_cast<long>(::syscall(SYS_gettid)));
    return text;
}

// Points into the caller's text without copying it, so the text must outlive the call. The length
// is narrowed to 32 bits, which is why write cuts longer texts first.
Ondrix::InterfaceContract::ArrayIn<char> view(std::string_view text) {
    return {text.data(), static_cast<uint32_t>(text.size())};
}

} // namespace

void setCallback(Callback callback) {
    // An empty function becomes a null pointer, which is what write tests before it turns to the
    // next sink.
    auto replacement = callback ? std::make_shared<const Callback>(std::move(callback)) : nullptr;
    CallbackSlot& callbacks = slot();
    std::lock_guard<std::mutex> lock(callbacks.mutex);
    // The swap leaves the old callback in replacement, which was declared before the lock and so
    // is destroyed after it. Whatever the old callback captured is thus released outside the mutex
    // and may log without deadlock.
    callbacks.callback.swap(replacement);
}

void write(Level level, std::string_view name, std::string_view text) {
    // Nothing may escape: a log line is written from destructors and catch blocks.
    try {
        if (const std::shared_ptr<const Callback> callback = currentCallback()) {
            (*callback)(level, name, text);
            return;
        }
        if (const auto host = Ondrix::InterfaceContract::hostLogSink()) {
            // A line is never longer than the contract can carry; the rest is cut.
            constexpr std::size_t kMaxText = 0xffffffffu;
            host->write(static_cast<int32_t>(level), view(name.substr(0, kMaxText)),
                        view(text.substr(0, kMaxText)));
            return;
        }
        writeStandardError(timeAndThread() + describe(level, name, text) + "\n");
    } catch (...) {
    }
}

std::string_view levelName(Level level) {
    switch (level) {
    case Level::Trace:
        return "trace";
    case Level::Debug:
        return "debug";
    case Level::Info:
        return "info";
    case Level::Warning:
        return "warning";
    case Level::Error:
        return "error";
    case Level::Critical:
        // Leaves the switch for the final return, which also serves values that match no
        // enumerator.
        break;
    }
    return "critical";
}

Level levelFromNumber(int32_t number) {
    // The range is checked before the cast: 5 is still critical by its own number, while 6 and -1
    // become critical by the fallback.
    return number >= 0 && number <= static_cast<int32_t>(Level::Critical) ? static_cast<Level>(number)
                                                                          : Level::Critical;
}

std::string describe(Level level, std::string_view name, std::string_view text) {
    std::string line = "[";
    line += levelName(level);
    line += "] ";
    line += name;
    line += ": ";
    line += text;
    return line;
}

} // namespace OndrixFramework::Log
