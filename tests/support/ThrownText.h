#pragma once
// The text that a call meant to throw throws, for tests that compare it.

#include <exception>
#include <string>

namespace TestSupport {

// The what() of the exception the call raises; "(no failure)" when it raises none.
template <class Call> std::string thrownText(Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no failure)";
}

} // namespace TestSupport
