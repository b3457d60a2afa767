#pragma once

#include "shell/ToastImpl.h"

#include <QString>

namespace OndrixService {

// Toasts through the desktop's notification service (org.freedesktop.Notifications) on the
// session bus; without a session bus the message goes to the log. The duration is left to the
// notification service, as the message alone is what callers choose.
class DesktopToastImpl : public ToastImpl {
public:
    // busName: the name of an open QDBusConnection to use; empty for the session bus.
    explicit DesktopToastImpl(QString busName = {});

    void show(QString message, ToastDuration duration) override;

    static constexpr const char* ApplicationName = "OndrixService";

private:
    QString m_busName;
};

} // namespace OndrixService
