#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace OndrixService {

class ToastImpl;

// Short notifications for QML (context property "toast"). A toast that the platform cannot show
// (no notification service) is offered to the main window through showInWindow, and logged when
// no window takes it. A failure to show one is logged and never reaches QML.
class Toast : public QObject {
    Q_OBJECT
public:
    // Declared here so that QML resolves show's second argument; QML names it "ToastDuration".
    enum ToastDuration { Short = 0, Long = 1 };
    Q_ENUM(ToastDuration)

    explicit Toast(std::unique_ptr<ToastImpl> impl);
    ~Toast() override;

    // The process-wide toast over the desktop's notification service.
    static Toast* instance();

    Q_INVOKABLE void show(QString message, ToastDuration duration);
    Q_INVOKABLE void show(QString message);

signals:
    // The platform had no place for this toast: the main window shows it itself.
    void showInWindow(QString message, OndrixService::Toast::ToastDuration duration);

private:
    void takeUnshown(const QString& message, ToastDuration duration);

    std::unique_ptr<ToastImpl> m_impl;
};

using ToastDuration = Toast::ToastDuration;

} // namespace OndrixService
