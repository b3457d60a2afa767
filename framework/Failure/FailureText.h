// The failure texts that the libraries raise, in the two layouts hosts log, show and parse:
// - "Exception:\n\tfile: ...\n\tfunction: ...\n\tline: ...\n\tmessage: ..." (the storage clients
//   and the USB layer: where the failure was raised, then its message);
// - "<heading>:\n\tmessage: ...\n\tfunction: ..." (the update client: its name, the message, then
//   the qualified name of the failing operation).
// Both are written and read here, so a field marker exists once.
#pragma once

#include <string>
#include <string_view>

namespace OndrixFramework {

namespace FailureTextLayout {
inline constexpr std::string_view kExceptionHeading = "Exception:";
inline constexpr std::string_view kFileField = "\n\tfile: ";
inline constexpr std::string_view kFunctionField = "\n\tfunction: ";
inline constexpr std::string_view kLineField = "\n\tline: ";
inline constexpr std::string_view kMessageField = "\n\tmessage: ";
} // namespace FailureTextLayout

inline std::string failureText(std::string_view file, std::string_view function, int line,
                               std::string_view message) {
    using namespace FailureTextLayout;
    std::string text(kExceptionHeading);
    text += kFileField;
    text += file;
    text += kFunctionField;
    text += function;
    text += kLineField;
    text += std::to_string(line);
    text += kMessageField;
    text += message;
    return text;
}

inline std::string headedFailureText(std::string_view heading, std::string_view message,
                                     std::string_view function) {
    using namespace FailureTextLayout;
    std::string text(heading);
    text += ':';
    text += kMessageField;
    text += message;
    text += kFunctionField;
    text += function;
    return text;
}

// The message of a text in either layout; a text in neither is its own message. In the
// "Exception:" layout the message is the last field and may hold anything, so it runs to the end;
// in a headed layout the function that follows it ends it.
inline std::string_view failureMessage(std::string_view text) {
    using namespace FailureTextLayout;
    const std::size_t at = text.find(kMessageField);
    if (at == std::string_view::npos)
        return text;
    std::string_view message = text.substr(at + kMessageField.size());
    if (text.substr(0, kExceptionHeading.size()) == kExceptionHeading)
        return message;
    const std::size_t function = message.rfind(kFunctionField);
    return function == std::string_view::npos ? message : message.substr(0, function);
}

} // namespace OndrixFramework
