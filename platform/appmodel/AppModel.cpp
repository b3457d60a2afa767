/*
 * Works out the folder where the package keeps its local data and creates it on request. The path
 * comes from an environment override, else from the XDG data home, else from the user's home
 * folder. Nothing is cached, so each call reads the environment again.
 */
#include <Ondrix/Platform/AppModel.h>

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ondrix::Platform {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeFolder() {
    std::string home = environment("HOME");
    if (!home.empty())
        return home;
    // Services started without a login environment still have a password entry.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/tmp";
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string localFolder() {
    std::string folder = localFolderPath();
    makeFolders(folder);
    return folder;
}

std::string localFolderPath() {
    std::string folder = environment("ONDRIX_LOCAL_FOLDER");
    if (folder.empty()) {
        std::string dataHome = environment("XDG_DATA_HOME");
        // XDG base directories must be absolute; a relative value is ignored.
        if (dataHome.empty() || dataHome.front() != '/')
            dataHome = homeFolder() + "/.local/share";
        folder = dataHome + "/" + kPackageFamilyName + "/LocalState";
    }
    // A path such as /data/app// becomes /data/app, while a lone / is kept by the size check.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool makeFolders(const std::string& path) {
    if (path.empty())
        return false;
    if (isFolder(path))
        return true;
    // The search starts at 1 to skip the leading slash: /a/b/c makes /a, then /a/b, and the last
    // part follows after the loop.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // EEXIST is also reported for a plain file of that name, so the result is checked once more.
    return isFolder(path);
}

} // namespace Ondrix::Platform
