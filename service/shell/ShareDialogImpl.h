#pragma once

#include <string>

namespace OndrixService {

// The platform's share sheet, as the share-link utility uses it.
class ShareDialogImpl {
public:
    virtual ~ShareDialogImpl() = default;
    // The link as UTF-8 bytes.
    virtual void setLink(std::string link) = 0;
    // Shares the stored link; throws std::runtime_error when the platform refuses.
    virtual void show() = 0;

    // A new share sheet of this platform, owned by the caller.
    static ShareDialogImpl* create();
};

} // namespace OndrixService
