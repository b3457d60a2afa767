#pragma once

#include "entities/Storage.h"

namespace OndrixService {

// The storage object the program uses: a Storage over the local storage client, which reaches
// the storage service of this machine. Construction brings the three groups ("environment",
// "placement", "updateServer") into a usable state: an empty group is seeded with the built-in
// entries, every group gets a ".default" that names one of its entries, and rigid environments
// stored without their version number are converted. Without a storage interface (library
// missing, service unreachable) the object says so once and answers every operation neutrally.
class LocalStorage : public Storage {
    Q_OBJECT

public:
    explicit LocalStorage(QObject* parent = nullptr);
    // Over a given library root instead of this object's own binding (tests).
    explicit LocalStorage(LibraryPtr library, QObject* parent = nullptr);

private:
    void openAndPrepare();
};

} // namespace OndrixService
