/*
 * Shares a link by copying it to the clipboard and then showing a toast; call setLink before show,
 * which copies whatever link is held at that moment.
 */
#include "shell/ClipboardShareDialogImpl.h"

#include "shell/Toast.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <stdexcept>
#include <utility>

namespace OndrixService {

ClipboardShareDialogImpl::ClipboardShareDialogImpl(Toast* toast) : m_toast(toast) {}

void ClipboardShareDialogImpl::setLink(std::string link) {
    m_link = std::move(link);
}

QString ClipboardShareDialogImpl::sharedMessage() {
    return QCoreApplication::translate("ShareDialog", "Share environment: link copied to the clipboard");
}

void ClipboardShareDialogImpl::show() {
    // The cast also fails for a plain QCoreApplication, which has no clipboard, so the caller gets
    // an exception and no toast claims a copy.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        throw std::runtime_error("share: no clipboard without the application object");
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        throw std::runtime_error("share: no clipboard");
    }
    clipboard->setText(QString::fromUtf8(m_link.data(), static_cast<int>(m_link.size())));
    Toast* toast = m_toast != nullptr ? m_toast : Toast::instance();
    toast->show(sharedMessage());
}

} // namespace OndrixService
