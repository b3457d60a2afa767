#pragma once

#include <Ondrix/StorageClient/IStorage.h>

#include <stdexcept>

namespace OndrixService {

// A stop of the procedure worth a line in the log; other storage failures end it quietly.
class DefaultEntriesStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when the store misbehaves in a way no result code says (a key that stays after its
// removal, a listing without end). Like a storage failure it ends the procedure.
class StoreMisbehaves : public DefaultEntriesStopped {
public:
    using DefaultEntriesStopped::DefaultEntriesStopped;
};

// Raised when ".default", or the entry it names, is listed but cannot be read (no permission for
// a while, say). Nothing is repaired: the user's default stays as it is, and the next start
// looks again.
class DefaultEntryUnreadable : public DefaultEntriesStopped {
public:
    using DefaultEntriesStopped::DefaultEntriesStopped;
};

// The first-start procedure over the storage interface: brings the groups "environment",
// "placement" and "updateServer" into a usable state. An empty group is seeded with the built-in
// entries, every group gets a ".default" that names one of its entries, and rigid environments
// stored without their version number are converted. Only a default that is missing, or read
// whole and not naming an entry, is repaired. A storage failure is raised as it came and ends the
// procedure (the next start runs it again); the entries written so far stay.
void installDefaultEntries(Ondrix::StorageClient::IStorage& storage);

} // namespace OndrixService
