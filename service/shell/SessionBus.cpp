#include "shell/SessionBus.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

namespace OndrixService {

namespace {

const char kSessionBusAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";
const char kRuntimeDirVariable[] = "XDG_RUNTIME_DIR";
// An address of a kind the bus library does not know: connecting fails at once.
const char kNoBusAddress[] = "disabled:";

QString userBusPath() {
    const QString runtimeDir = qEnvironmentVariable(kRuntimeDirVariable);
    return runtimeDir.isEmpty() ? QString() : runtimeDir + QStringLiteral("/bus");
}

} // namespace

bool sessionBusExists() {
    if (!qEnvironmentVariableIsEmpty(kSessionBusAddressVariable))
        return true;
    const QString busPath = userBusPath();
    return !busPath.isEmpty() && QFileInfo::exists(busPath);
}

void keepFromStartingSessionBus() {
    if (sessionBusExists())
        return;
    // The bus library starts a bus (autolaunch) only when it knows no address at all. The user's
    // bus socket, should it appear later, is still where this address points.
    const QString busPath = userBusPath();
    // Address values escape every byte but letters, digits and "-_/.\*".
    const QByteArray address =
        busPath.isEmpty()
            ? QByteArray(kNoBusAddress)
            : QByteArray("unix:path=") + QFile::encodeName(busPath).toPercentEncoding("/\\*", "~");
    qputenv(kSessionBusAddressVariable, address);
}

} // namespace OndrixService
