#include "store/UwpStorage.h"

#include <Ondrix/Platform/AppModel.h>

#include <stdexcept>

namespace Ondrix::Storage {

UwpStorage& UwpStorage::instance() {
    static UwpStorage* store = [] {
        auto* created = new UwpStorage;
        // Writes that a crash cut short left their temporary files behind; the first use of the
        // store in a process clears them.
        try {
            removeLeftoverTemporaryFiles(created->rootPath());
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

std::string UwpStorage::configuredRootPath() {
    return Platform::localFolderPath();
}

} // namespace Ondrix::Storage
