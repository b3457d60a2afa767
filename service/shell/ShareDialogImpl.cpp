/*
 * Supplies the clipboard implementation as the platform's share sheet.
 */
#include "shell/ShareDialogImpl.h"

#include "shell/ClipboardShareDialogImpl.h"

namespace OndrixService {

ShareDialogImpl* ShareDialogImpl::create() {
    return new ClipboardShareDialogImpl();
}

} // namespace OndrixService
