#pragma once
// The one form of the catch pair around a library call whose failure is logged (the library's
// twin of the program's guard of calls from QML). Each call keeps the two log lines it has always
// written, one for an exception of the standard family (with its text) and one for anything else
// thrown, and says what follows each: an answer (the call's fallback), or the failure passed on,
// which the contract's forwarder turns into the call's result code.

#include <exception>
#include <type_traits>
#include <utility>

namespace Ondrix::DeviceNetwork {

// What a guarded call does once it has logged a failure.
enum class AfterFailure {
    Answer,  // gives the call's fallback
    Rethrow, // passes the failure on to the caller
};

// A call's answer to each kind of failure.
struct FailurePolicy {
    AfterFailure exception = AfterFailure::Answer; // a std::exception
    AfterFailure unknown = AfterFailure::Answer;   // anything else thrown
};

inline constexpr FailurePolicy kAnswerFailures{};
inline constexpr FailurePolicy kRethrowFailures{AfterFailure::Rethrow, AfterFailure::Rethrow};

// How a call logs its failures: `exception(const char* text)` writes the line for a
// std::exception, given its text, and `unknown()` the line for anything else thrown.
template <typename OnException, typename OnUnknown> struct CallLog {
    OnException exception;
    OnUnknown unknown;
    FailurePolicy policy;
};

template <typename OnException, typename OnUnknown>
CallLog<OnException, OnUnknown> callLog(OnException exception, OnUnknown unknown,
                                        FailurePolicy policy = kAnswerFailures) {
    return {std::move(exception), std::move(unknown), policy};
}

namespace Details {
template <typename Log> void logFailure(const Log& log) {
    try {
        throw;
    } catch (const std::exception& e) {
        log.exception(e.what());
        if (log.policy.exception == AfterFailure::Rethrow)
            throw;
    } catch (...) {
        log.unknown();
        if (log.policy.unknown == AfterFailure::Rethrow)
            throw;
    }
}
} // namespace Details

// Runs body and answers what it returns. When it throws, the call's line is logged and the
// policy either answers fallback or passes the failure on.
template <typename Log, typename Result, typename Body>
Result guardCall(const Log& log, Result fallback, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        Details::logFailure(log);
    }
    return fallback;
}

// The same for a body that returns nothing.
template <typename Log, typename Body> void guardCall(const Log& log, Body&& body) {
    static_assert(std::is_void_v<decltype(body())>, "a body with a result needs a fallback");
    try {
        std::forward<Body>(body)();
    } catch (...) {
        Details::logFailure(log);
    }
}

} // namespace Ondrix::DeviceNetwork
