/*
 * Turns one store operation into an outcome: the operation picks the store call, its result or the
 * text of a caught exception becomes the outcome's text, and both pass through the same cut at the
 * first zero byte.
 */
#include "store/StorageCommands.h"

#include <Ondrix/Platform/ValueSet.h>

#include <exception>

namespace Ondrix::Storage {

namespace {

StorageOutcome succeeded(const std::string& text = {}) {
    return {true, Platform::untilFirstZero(text)};
}

StorageOutcome failed(const std::string& text) {
    return {false, Platform::untilFirstZero(text)};
}

} // namespace

StorageOutcome runStorageCommand(BasicStorage& store, std::optional<StorageOperation> operation,
                                 const std::string& group, const std::string& key, const std::string& data) {
    try {
        if (!operation)
            return failed("Unknown command");
        switch (*operation) {
        case StorageOperation::Read:
            return succeeded(store.read(group, key));
        case StorageOperation::Write:
            store.write(group, key, data);
            return succeeded();
        case StorageOperation::Remove:
            store.remove(group, key);
            return succeeded();
        case StorageOperation::Next:
            return succeeded(store.next(group, key));
        case StorageOperation::Exists:
            return succeeded();
        }
        // Reached when the enum holds a number that is none of its enumerators, such as 9 after a
        // cast: no case matches and control leaves the switch.
        return failed("Unknown command");
    } catch (const std::exception& error) {
        return failed(error.what());
    } catch (...) {
        return failed("Unknown exception");
    }
}

} // namespace Ondrix::Storage
