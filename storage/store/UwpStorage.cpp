#include "store/UwpStorage.h"

#include <Ondrix/Platform/AppModel.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace Ondrix::Storage {

UwpStorage& UwpStorage::instance() {
    static UwpStorage* store = [] {
        auto* created = new UwpStorage;
        // Writes that a crash cut short left their temporary files behind; the first use of the
        // store in a process clears them.
        try {
            removeStaleTemporaryFiles(created->rootPath());
        } catch (const std::exception&) {
            // No root yet: nothing to clear.
        }
        return created;
    }();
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
    // A group that is a link is no folder of the store, and a link inside one is no entry: a
    // listing never shows what lies outside the root.
    DIR* folder = nullptr;
    const int root = ::open(rootPath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root >= 0) {
        const int fd = ::openat(root, group.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(root);
        if (fd >= 0 && (folder = ::fdopendir(fd)) == nullptr)
            ::close(fd);
    }
    if (!folder) {
        const std::string text = "Failed to open folder: " + group;
        Platform::debugOutput(text + "\r\n");
        throw std::runtime_error(text);
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (entry->d_type == DT_LNK)
            continue;
        struct stat info {};
        if (entry->d_type == DT_UNKNOWN &&
            (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
             S_ISLNK(info.st_mode)))
            continue;
        names.push_back(name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace Ondrix::Storage
