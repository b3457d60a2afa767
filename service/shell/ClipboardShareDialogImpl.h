#pragma once

#include "shell/ShareDialogImpl.h"

#include <QString>

#include <string>

namespace OndrixService {

class Toast;

// The desktop's share sheet: the link goes to the clipboard, and a toast says so.
class ClipboardShareDialogImpl : public ShareDialogImpl {
public:
    // toast: the toast to show after copying; the process-wide one when null. Not owned.
    explicit ClipboardShareDialogImpl(Toast* toast = nullptr);

    void setLink(std::string link) override;
    void show() override;

    const std::string& link() const { return m_link; }

    static QString sharedMessage();

private:
    std::string m_link;
    Toast* m_toast;
};

} // namespace OndrixService
