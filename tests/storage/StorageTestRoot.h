// A temporary package folder for store tests: ONDRIX_LOCAL_FOLDER points at <base>/root while
// the test runs, so that anything written beside the root shows up in <base>.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace Ondrix::Storage::Testing {

class TemporaryRoot {
public:
    TemporaryRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ondrix-store-XXXXXX").string();
        base = mkdtemp(pattern.data());
        root = base + "/root";
        setenv("ONDRIX_LOCAL_FOLDER", root.c_str(), 1);
    }
    ~TemporaryRoot() {
        unsetenv("ONDRIX_LOCAL_FOLDER");
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }

    // Every path below base, as a set of relative names.
    std::set<std::string> tree() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(base))
            names.insert(std::filesystem::relative(entry.path(), base).string());
        return names;
    }

    std::string base;
    std::string root;
};

} // namespace Ondrix::Storage::Testing
