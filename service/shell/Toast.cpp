/*
 * Passes toasts to a platform implementation and finds another place for those it cannot show. The
 * handler set in the constructor brings such a toast back to takeUnshown, which emits showInWindow
 * or logs the text. An implementation without a handler logs it directly.
 */
#include "shell/Toast.h"

#include "shell/DesktopToastImpl.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"
#include "shell/ToastImpl.h"

#include <QDebug>
#include <QMetaMethod>
#include <QPointer>

#include <exception>
#include <utility>

namespace OndrixService {

namespace {

void logUnshownToast(const QString& message) {
    qCInfo(lcShell).noquote() << "toast:" << message;
}

} // namespace

Toast::Toast(std::unique_ptr<ToastImpl> impl) : QObject(nullptr), m_impl(std::move(impl)) {
    // showInWindow carries the duration to QML and through queued connections.
    qRegisterMetaType<ToastDuration>();
    // A null implementation is allowed; show then does nothing.
    if (m_impl) {
        // The platform may answer after the toast object is gone (at exit): it asks through a
        // guarded pointer.
        QPointer<Toast> self(this);
        m_impl->setUnshown([self](const QString& message, ToastDuration duration) {
            if (self)
                self->takeUnshown(message, duration);
            else
                logUnshownToast(message);
        });
    }
}

Toast::~Toast() = default;

Toast* Toast::instance() {
    static Toast toast(std::make_unique<DesktopToastImpl>());
    return &toast;
}

void Toast::show(QString message, ToastDuration duration) {
    guardQmlCall("Toast::show", [&] {
        if (m_impl) {
            m_impl->show(std::move(message), duration);
        }
    });
}

void Toast::show(QString message) {
    show(std::move(message), Short);
}

void Toast::takeUnshown(const QString& message, ToastDuration duration) {
    // A signal without a receiver would lose the message silently, so the connection is tested
    // first.
    if (isSignalConnected(QMetaMethod::fromSignal(&Toast::showInWindow)))
        emit showInWindow(message, duration);
    else
        logUnshownToast(message);
}

void ToastImpl::notShown(const QString& message, ToastDuration duration) const {
    if (m_unshown)
        m_unshown(message, duration);
    else
        logUnshownToast(message);
}

// Gives something callable in either case, so the caller needs no test. The fallback captures
// nothing and does not depend on this object's life.
ToastImpl::Unshown ToastImpl::unshownHandler() const {
    if (m_unshown)
        return m_unshown;
    return [](const QString& message, ToastDuration) { logUnshownToast(message); };
}

} // namespace OndrixService
