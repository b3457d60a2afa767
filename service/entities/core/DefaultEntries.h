#pragma once

#include <Ondrix/StorageClient/IStorage.h>

#include <string>
#include <vector>

namespace OndrixService {

// One step of the procedure that failed, and what it left undone.
struct DefaultEntriesFailure {
    std::string group;
    // The key the failing call worked on; empty for the group's listing from its start.
    std::string key;
    std::string text;
};

// The first-start procedure over the storage interface: brings the groups "environment",
// "placement" and "updateServer" into a usable state. An empty group is seeded with the built-in
// entries, every group gets a ".default" that names one of its entries, and rigid environments
// stored without their version number are converted. Only a default that is missing, or read
// whole and not naming an entry, is repaired: one that is listed but cannot be read is left as it
// is for the next start.
//
// The groups are prepared one by one: a failure ends the work on its group only (the entries
// written so far stay, the next start runs the procedure again), so one bad entry cannot leave
// the update servers unseeded. An environment that cannot be read or rewritten is skipped by the
// migration. Answers the failures in the order they happened; empty when all went well.
std::vector<DefaultEntriesFailure> installDefaultEntries(Ondrix::StorageClient::IStorage& storage);

} // namespace OndrixService
