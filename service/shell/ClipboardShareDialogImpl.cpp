#include "shell/ClipboardShareDialogImpl.h"

#include "shell/Toast.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <stdexcept>
#include <utility>

namespace OndrixService {

ClipboardShareDialogImpl::ClipboardShareDialogImpl(Toast* toast) : toast_(toast) {}

void ClipboardShareDialogImpl::setLink(std::string link) {
    link_ = std::move(link);
}

QString ClipboardShareDialogImpl::sharedMessage() {
    return QCoreApplication::translate("ShareDialog", "Share environment: link copied to the clipboard");
}

void ClipboardShareDialogImpl::show() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        throw std::runtime_error("share: no clipboard without the application object");
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        throw std::runtime_error("share: no clipboard");
    }
    clipboard->setText(QString::fromUtf8(link_.data(), static_cast<int>(link_.size())));
    Toast* toast = toast_ != nullptr ? toast_ : Toast::instance();
    toast->show(sharedMessage());
}

} // namespace OndrixService
