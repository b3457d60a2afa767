#pragma once

#include <Ondrix/StorageClient/IStorage.h>

#include <stdexcept>

namespace OndrixService {

// Raised when the store misbehaves in a way no result code says (a key that stays after its
// removal, a listing without end). Like a storage failure it ends the procedure.
class StoreMisbehaves : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first-start procedure over the storage interface: brings the groups "environment",
// "placement" and "updateServer" into a usable state. An empty group is seeded with the built-in
// entries, every group gets a ".default" that names one of its entries, and rigid environments
// stored without their version number are converted. A storage failure is raised as it came and
// ends the procedure (the next start runs it again); the entries written so far stay.
void installDefaultEntries(Ondrix::StorageClient::IStorage& storage);

} // namespace OndrixService
