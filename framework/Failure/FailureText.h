// The failure text that the storage clients and the USB layer raise: where the failure was
// raised and its message, in the layout "Exception:\n\tfile: ...\n\tfunction: ...\n\tline:
// ...\n\tmessage: ..." that hosts log and parse.
#pragma once

#include <string>
#include <string_view>

namespace OndrixFramework {

inline std::string failureText(std::string_view file, std::string_view function, int line,
                               std::string_view message) {
    std::string text = "Exception:\n\tfile: ";
    text += file;
    text += "\n\tfunction: ";
    text += function;
    text += "\n\tline: ";
    text += std::to_string(line);
    text += "\n\tmessage: ";
    text += message;
    return text;
}

} // namespace OndrixFramework
