#include "shell/Toast.h"

#include "shell/DesktopToastImpl.h"
#include "shell/ToastImpl.h"

#include <QDebug>

#include <exception>
#include <utility>

namespace OndrixService {

Toast::Toast(std::unique_ptr<ToastImpl> impl) : QObject(nullptr), impl(std::move(impl)) {}

Toast::~Toast() = default;

Toast* Toast::instance() {
    static Toast toast(std::make_unique<DesktopToastImpl>());
    return &toast;
}

void Toast::show(QString message, ToastDuration duration) {
    try {
        if (impl) {
            impl->show(std::move(message), duration);
        }
    } catch (const std::exception& e) {
        qDebug() << "exception in Toast::show:" << e.what();
    } catch (...) {
        qDebug() << "exception in Toast::show: unknown error";
    }
}

void Toast::show(QString message) {
    show(std::move(message), Short);
}

} // namespace OndrixService
