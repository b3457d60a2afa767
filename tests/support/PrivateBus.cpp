/*
 * Starts a dbus-daemon, reads the address it prints as its first line, and at the end closes the
 * connections made through it before killing the daemon.
 */
#include "support/PrivateBus.h"

#include <QStandardPaths>

namespace TestSupport {

PrivateBus::PrivateBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return;
    m_process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
    if (!m_process.waitForStarted(5000))
        return;
    // Output can arrive in pieces, so this waits for a whole line, for at most about 50 times 100
    // ms, or 5 seconds.
    for (int i = 0; i < 50 && !m_process.canReadLine(); ++i)
        m_process.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_process.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    m_process.kill();
    m_process.waitForFinished(5000);
}

QDBusConnection PrivateBus::connect(const QString& name) {
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace TestSupport
