// The store on the package's local folder. The name is the one its callers know it by; on
// Linux the root is the local folder of the app model layer (ONDRIX_LOCAL_FOLDER or the XDG
// data folder).
#pragma once

#include "store/BasicStorage.h"

namespace Ondrix::Storage {

class UwpStorage final : public BasicStorage {
public:
    // The process-wide store. It is never destroyed, so a request still running while the
    // process exits never meets a dead object.
    static UwpStorage& instance();

    std::string rootPath() override;

protected:
    std::string configuredRootPath() override;

private:
    UwpStorage() = default;
};

} // namespace Ondrix::Storage
