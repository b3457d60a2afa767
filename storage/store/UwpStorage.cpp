#include "store/UwpStorage.h"

#include <Ondrix/Platform/AppModel.h>

#include <algorithm>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>

namespace Ondrix::Storage {

UwpStorage& UwpStorage::instance() {
    static UwpStorage* store = new UwpStorage;
    return *store;
}

std::string UwpStorage::rootPath() {
    return Platform::localFolder();
}

void UwpStorage::ensureGroupFolder(const std::string& group) {
    if (!isPlainName(group))
        return;
    // A failure is left to the operation that follows, which then fails on its own.
    ::mkdir((rootPath() + "/" + group).c_str(), 0777);
}

std::vector<std::string> UwpStorage::listFolder(const std::string& group) {
    if (!isPlainName(group))
        throw std::runtime_error("Invalid group name");
    ensureGroupFolder(group);
    DIR* folder = ::opendir((rootPath() + "/" + group).c_str());
    if (!folder) {
        const std::string text = "Failed to open folder: " + group;
        Platform::debugOutput(text + "\r\n");
        throw std::runtime_error(text);
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace Ondrix::Storage
