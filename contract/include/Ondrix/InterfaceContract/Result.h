#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace Ondrix::InterfaceContract {

// Windows-style failure codes: they travel between modules and must stay the same numbers.
constexpr int32_t S_OK_RESULT = 0;
constexpr int32_t E_NOTIMPL_RESULT = static_cast<int32_t>(0x80004001u);
constexpr int32_t E_NOINTERFACE_RESULT = static_cast<int32_t>(0x80004002u);
constexpr int32_t E_POINTER_RESULT = static_cast<int32_t>(0x80004003u);
constexpr int32_t E_FAIL_RESULT = static_cast<int32_t>(0x80004005u);
constexpr int32_t E_OUTOFMEMORY_RESULT = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t E_INVALIDARG_RESULT = static_cast<int32_t>(0x80070057u);

class Exception : public std::exception {
public:
    explicit Exception(int32_t code) : m_code(code) {}
    Exception(int32_t code, std::string message) : m_code(code), m_message(std::move(message)) {}

    int32_t code() const noexcept { return m_code; }
    const std::string& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    int32_t m_code;
    std::string m_message;
};

// The text of the last failure this module reported on the calling thread. Hidden visibility
// keeps one per module: each deliverable compiles its own copy of this function.
inline std::string& lastErrorMessage() {
    thread_local std::string message;
    return message;
}

namespace Details {
inline void setLastError(const char* text) noexcept {
    try {
        lastErrorMessage() = text;
    } catch (...) {
        // No memory for the text: the code alone still tells the caller what happened.
        lastErrorMessage().clear();
    }
}
} // namespace Details

// Called inside the catch-all clause of an operation: maps the exception being handled to a
// result code and keeps its text as the thread's last error.
inline int32_t currentExceptionToResult() noexcept {
    try {
        throw;
    } catch (const Exception& e) {
        Details::setLastError(e.what());
        // A zero code would read as success although the operation failed.
        return e.code() == S_OK_RESULT ? E_FAIL_RESULT : e.code();
    } catch (const std::invalid_argument& e) {
        Details::setLastError(e.what());
        return E_INVALIDARG_RESULT;
    } catch (const std::bad_alloc& e) {
        Details::setLastError(e.what());
        return E_OUTOFMEMORY_RESULT;
    } catch (const std::exception& e) {
        Details::setLastError(e.what());
        return E_FAIL_RESULT;
    } catch (...) {
        lastErrorMessage().clear();
        return E_FAIL_RESULT;
    }
}

namespace Details {
// Runs an operation's body with every exception turned into a result code.
template <class F> int32_t invoke(F&& body) noexcept {
    try {
        body();
        return S_OK_RESULT;
    } catch (...) {
        return currentExceptionToResult();
    }
}
} // namespace Details

} // namespace Ondrix::InterfaceContract
