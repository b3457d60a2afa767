#pragma once
// Log lines as a test sees them, whichever log they come from: a source (the device network
// library's logger, Qt's message handler) writes its lines into a LogLines while the capture lives.
// Lines come from any thread, so every read takes the lock.

#include "support/HangGuard.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

class LogLines {
public:
    void append(std::string line) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(std::move(line));
        }
        m_changed.notify_all();
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }
    // Whether the predicate held for the lines within the limit; checked at each new line.
    template <class Predicate> bool waitUntil(Predicate predicate, std::chrono::milliseconds limit) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return predicate(m_lines); });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

class LogCapture {
public:
    // The source writes into `lines` until `detach` runs, when the capture goes.
    LogCapture(std::shared_ptr<LogLines> lines, std::function<void()> detach)
        : m_lines(std::move(lines)), m_detach(std::move(detach)) {}
    ~LogCapture() {
        if (m_detach)
            m_detach();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const { return m_lines->lines(); }
    std::size_t countContaining(const std::string& text) const { return countContaining(lines(), text); }
    std::size_t countStartingWith(const std::string& prefix) const {
        const std::vector<std::string> all = lines();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& line) {
            return line.compare(0, prefix.size(), prefix) == 0;
        }));
    }
    bool contains(const std::string& text) const { return countContaining(text) > 0; }
    // Whether `times` lines hold the text within the limit.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = kHangGuard,
                 std::size_t times = 1) const {
        return m_lines->waitUntil(
            [&](const std::vector<std::string>& all) { return countContaining(all, text) >= times; }, limit);
    }
    void clear() { m_lines->clear(); }

private:
    static std::size_t countContaining(const std::vector<std::string>& all, const std::string& text) {
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }

    std::shared_ptr<LogLines> m_lines;
    std::function<void()> m_detach;
};

} // namespace TestSupport
