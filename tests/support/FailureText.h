#pragma once
// Failure texts of calls that are meant to throw, for tests that compare them.

#include <exception>
#include <string>

namespace TestSupport {

// The what() of the exception the call raises; "(no failure)" when it raises none.
template <class Call> std::string failureText(Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no failure)";
}

} // namespace TestSupport
