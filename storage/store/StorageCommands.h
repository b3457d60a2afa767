// The command table of the store, shared by its two ways in: the storage app service (value
// sets) and the TCP server (records). Each transport parses its own request and hands the
// operation here, so both answer every command with the same text.
#pragma once

#include "store/BasicStorage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Ondrix::Storage {

enum class StorageOperation : uint8_t {
    Read = 0,
    Write = 1,
    Remove = 2,
    Next = 3,
    // A ping: touches nothing and succeeds.
    Exists = 4,
};

struct StorageOutcome {
    bool success = false;
    // The value or following key on success (empty for the other operations), else the failure's
    // text. Cut at its first zero byte, as clients on both ways in have always read it.
    std::string text;
};

// Carries out one operation on the store; never throws. No operation (a command the transport
// does not know) answers "Unknown command"; a failure answers the store's own text.
StorageOutcome runStorageCommand(BasicStorage& store, std::optional<StorageOperation> operation,
                                 const std::string& group, const std::string& key, const std::string& data);

} // namespace Ondrix::Storage
