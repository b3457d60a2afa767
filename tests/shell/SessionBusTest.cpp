// Start-up without a session bus: the address then names where the user's bus would be, so that
// asking for the session bus fails to connect instead of starting a bus; a bus that exists, or an
// address that the user set, is left as it is.

#include "support/TemporaryDataFolder.h"

#include "shell/SessionBus.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusError>
#include <QDir>
#include <QLocalServer>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

const char kAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";

// The bus library's answer to a connection to address: its error text, empty when it connected.
QString connectionError(const QByteArray& address) {
    const QString name = QStringLiteral("session-bus-test");
    QString error;
    {
        const QDBusConnection connection = QDBusConnection::connectToBus(QString::fromUtf8(address), name);
        if (!connection.isConnected())
            error = connection.lastError().name() + QStringLiteral(": ") + connection.lastError().message();
    }
    QDBusConnection::disconnectFromBus(name);
    return error;
}

} // namespace

TEST(SessionBus, WithoutABusTheAddressNamesWhereTheUsersBusWouldBe) {
    struct Case {
        const char* what;
        std::optional<std::string> address;  // DBUS_SESSION_BUS_ADDRESS before; nullopt: unset
        std::optional<std::string> runtime;  // the runtime folder's name; nullopt: unset
        bool busSocket;                      // a bus socket in the runtime folder
        std::optional<std::string> expected; // the address after; nullopt: left unset
    };
    const std::string kRuntimeMark = "@RUNTIME@";
    const Case cases[] = {
        {"an address the user set", "unix:path=/nowhere/bus", "runtime", false, "unix:path=/nowhere/bus"},
        {"the user's bus in the runtime folder", std::nullopt, "runtime", true, std::nullopt},
        {"no bus", std::nullopt, "runtime", false, "unix:path=" + kRuntimeMark + "/bus"},
        {"an empty address", "", "runtime", false, "unix:path=" + kRuntimeMark + "/bus"},
        {"no bus, a runtime folder whose name the address escapes", std::nullopt, "run time~,;=%", false,
         "unix:path=" + kRuntimeMark + "/bus"},
        {"no runtime folder", std::nullopt, std::nullopt, false, "disabled:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::TemporaryDataFolder folder;
        TestSupport::ScopedEnvironment environment;
        QString runtime;
        if (c.runtime) {
            runtime = QString::fromStdString(folder.base() + "/" + *c.runtime);
            ASSERT_TRUE(QDir().mkpath(runtime));
            environment.set("XDG_RUNTIME_DIR", runtime.toStdString());
        } else {
            environment.unset("XDG_RUNTIME_DIR");
        }
        if (c.address)
            environment.set(kAddressVariable, *c.address);
        else
            environment.unset(kAddressVariable);
        QLocalServer bus;
        if (c.busSocket) {
            ASSERT_TRUE(bus.listen(runtime + QStringLiteral("/bus")));
        }

        OndrixService::keepFromStartingSessionBus();

        if (!c.expected) {
            EXPECT_FALSE(qEnvironmentVariableIsSet(kAddressVariable));
            continue;
        }
        const QByteArray address = qgetenv(kAddressVariable);
        std::string expected = *c.expected;
        const auto mark = expected.find(kRuntimeMark);
        if (mark == std::string::npos) {
            EXPECT_EQ(address.toStdString(), expected);
            // No bus answers there, and none is started.
            EXPECT_FALSE(connectionError(address).isEmpty());
            continue;
        }
        // Written as the bus library reads it: it connects to the path of the user's bus, which
        // is not there.
        expected.replace(mark, kRuntimeMark.size(), runtime.toStdString());
        EXPECT_TRUE(address.startsWith("unix:path=")) << address.toStdString();
        EXPECT_EQ(address.toStdString().find_first_of(" ~,;="), std::string("unix:path").size())
            << "only the '=' after the key is written as it is: " << address.toStdString();
        const QString error = connectionError(address);
        EXPECT_TRUE(error.contains(runtime + QStringLiteral("/bus:"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("BadAddress"))) << error.toStdString();
    }
}
