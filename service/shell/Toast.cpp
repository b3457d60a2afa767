#include "shell/Toast.h"

#include "shell/DesktopToastImpl.h"
#include "shell/QmlBoundary.h"
#include "shell/ToastImpl.h"

#include <QDebug>

#include <exception>
#include <utility>

namespace OndrixService {

Toast::Toast(std::unique_ptr<ToastImpl> impl) : QObject(nullptr), m_impl(std::move(impl)) {}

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

} // namespace OndrixService
