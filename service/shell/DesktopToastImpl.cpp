#include "shell/DesktopToastImpl.h"

#include "shell/Logging.h"
#include "shell/SessionBus.h"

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

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
// Let the service decide how long the notification stays.
constexpr int kDefaultExpiry = -1;
// A notification service that does not answer by then is taken as absent.
constexpr int kNotifyTimeoutMs = 3000;

} // namespace

DesktopToastImpl::DesktopToastImpl(QString busName) : m_busName(std::move(busName)) {}

void DesktopToastImpl::show(QString message, ToastDuration duration) {
    // Asking for the session bus where none runs would make the bus library start one of its
    // own (autolaunch); only a bus that exists is used.
    if (m_busName.isEmpty() && !sessionBusExists()) {
        notShown(message, duration);
        return;
    }
    QDBusConnection bus = m_busName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_busName);
    if (!bus.isConnected()) {
        notShown(message, duration);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                                       kNotificationsInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // The message is the notification's one line; the body stays empty.
    call << QString::fromLatin1(kApplicationName) << 0u << QString() << message << QString() << QStringList()
         << hints << kDefaultExpiry;
    // Asynchronous: the GUI thread never waits for the notification service. A bus without one
    // answers at once that nobody serves the name; one that fails to start it, within the limit.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kNotifyTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [message, duration, unshown = unshownHandler()](QDBusPendingCallWatcher* w) {
                         QDBusPendingReply<uint> reply = *w;
                         if (reply.isError()) {
                             qCDebug(lcShell).noquote() << "toast not shown:" << reply.error().message();
                             unshown(message, duration);
                         }
                         w->deleteLater();
                     });
}

} // namespace OndrixService
