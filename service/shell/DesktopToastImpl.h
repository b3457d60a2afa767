#pragma once

#include "shell/ToastImpl.h"

#include <QString>

namespace OndrixService {

// Toasts through the desktop's notification service (org.freedesktop.Notifications) on the
// session bus. Without a session bus, or without a notification service on it, the toast is
// handed on as not shown (the main window then shows it). The duration is left to the
// notification service, as the message alone is what callers choose.
class DesktopToastImpl : public ToastImpl {
public:
    // busName: the name of an open QDBusConnection to use; empty for the session bus.
    explicit DesktopToastImpl(QString busName = {});

    void show(QString message, ToastDuration duration) override;

    static constexpr const char* kApplicationName = "OndrixService";

private:
    QString m_busName;
};

} // namespace OndrixService
