#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace TestSupport {

// A message bus of the test's own (dbus-daemon), so no desktop session is needed or disturbed.
// address() is empty when dbus-daemon is not installed or did not start.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return m_address; }
    // A connection of that name to the bus, closed again when the bus goes.
    QDBusConnection connect(const QString& name);

private:
    QProcess m_process;
    QString m_address;
    QStringList m_connections;
};

} // namespace TestSupport
