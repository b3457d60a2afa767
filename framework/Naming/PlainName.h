// A plain name stands for one entry of a folder: a file or folder name that the file system
// takes as it is and that leads nowhere else. Names that come from outside (a client's group and
// key, a dump's name from QML) are checked with it before any path is built from them.
#pragma once

#include <cstddef>
#include <string_view>

namespace OndrixFramework {

// A file system takes no longer name for one entry of a folder (bytes, as the name is stored).
inline constexpr std::size_t kMaxPlainNameBytes = 255;

// True for a name that can stand for one entry of a folder: not empty, not "." or "..", at most
// kMaxPlainNameBytes long, and without "/", "\" or NUL. The bytes are those the file system is
// given (UTF-8 for the program's texts).
constexpr bool isPlainName(std::string_view name) noexcept {
    return !name.empty() && name.size() <= kMaxPlainNameBytes && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

} // namespace OndrixFramework
