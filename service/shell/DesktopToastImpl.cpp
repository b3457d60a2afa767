#include "shell/DesktopToastImpl.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace OndrixService {

namespace {

const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString NotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
// Let the service decide how long the notification stays.
constexpr int DefaultExpiry = -1;

void logToast(const QString& message) { qInfo().noquote() << "toast:" << message; }

} // namespace

DesktopToastImpl::DesktopToastImpl(QString busName) : busName_(std::move(busName)) {}

void DesktopToastImpl::show(QString message, ToastDuration) {
    QDBusConnection bus = busName_.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(busName_);
    if (!bus.isConnected()) {
        logToast(message);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(NotificationsService, NotificationsPath, NotificationsInterface,
                                       QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // The message is the notification's one line; the body stays empty.
    call << QString::fromLatin1(ApplicationName) << 0u << QString() << message << QString() << QStringList()
         << hints << DefaultExpiry;
    // Asynchronous: the GUI thread never waits for the notification service.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [message](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qDebug().noquote() << "toast not shown:" << reply.error().message();
            logToast(message);
        }
        w->deleteLater();
    });
}

} // namespace OndrixService
