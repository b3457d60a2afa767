/*
 * Checks how a toast travels from Toast::show to whatever displays it. The first tests put a
 * recording or a throwing ToastImpl behind Toast and look at what arrives, from C++ and from QML.
 * The later ones use DesktopToastImpl, which tries the notification service over D-Bus; when that
 * is out of reach, the toast reaches a receiver of Toast::showInWindow if there is one, and the
 * log otherwise. To reach each outcome the tests remove the bus variables from the environment or
 * run a private bus on which a fake service is registered partway through. Environment variables
 * are shared by the whole process, so they are put back before the results are judged in the tests
 * that unset them by hand.
 */
#include "ShellTestSupport.h"
#include "support/PrivateBus.h"
#include "support/QtLogCapture.h"
#include "support/TemporaryDataFolder.h"

#include "shell/DesktopToastImpl.h"
#include "shell/SessionBus.h"
#include "shell/Toast.h"
#include "shell/ToastImpl.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using OndrixService::Toast;
using OndrixService::ToastDuration;

namespace {

struct Shown {
    QString message;
    ToastDuration duration;
};

// Toast takes ownership of its implementation, so the calls are recorded in a vector the test
// keeps. Only a reference is held: the vector must outlive the toast, which is why the tests
// declare it first.
class FakeToastImpl : public OndrixService::ToastImpl {
public:
    explicit FakeToastImpl(std::vector<Shown>& shown) : m_shown(shown) {}
    void show(QString message, ToastDuration duration) override { m_shown.push_back({message, duration}); }

private:
    std::vector<Shown>& m_shown;
};

class ThrowingToastImpl : public OndrixService::ToastImpl {
public:
    void show(QString, ToastDuration) override { throw std::runtime_error("notifier refused"); }
};

} // namespace

TEST(Toast, BothFormsShowTheSameToast) {
    std::vector<Shown> shown;
    Toast toast(std::make_unique<FakeToastImpl>(shown));
    // The text mixes umlauts with a character outside Latin-1, so a conversion to an 8-bit local
    // encoding on the way would change it and fail the comparison.
    const QString message = QString::fromUtf8("Fehler beim Speichern: \xc3\xa4\xc3\xb6\xc3\xbc \xe6\xbc\xa2");
    toast.show(message);
    toast.show(message, OndrixService::Toast::Short);
    ASSERT_EQ(shown.size(), 2u);
    for (const Shown& s : shown) {
        EXPECT_EQ(s.message, message);
        EXPECT_EQ(s.duration, OndrixService::Toast::Short);
        // Pins the number behind Short as well as its name, so reordering the enumeration fails
        // here.
        EXPECT_EQ(static_cast<int>(s.duration), 0);
    }
}

TEST(Toast, FailureOfThePlatformDoesNotEscape) {
    Toast toast(std::make_unique<ThrowingToastImpl>());
    const auto capture = TestSupport::captureQtMessages();
    EXPECT_NO_THROW(toast.show(QStringLiteral("x")));
    EXPECT_NO_THROW(toast.show(QStringLiteral("x"), OndrixService::Toast::Long));
    // Toast::show has to catch the exception itself and log it with its own prefix followed by
    // what(); the notifier's text alone would not match.
    EXPECT_TRUE(capture.contains("exception in Toast::show: notifier refused"));
}

TEST(Toast, QmlCallsBothFormsAndNamesTheDuration) {
    // Makes the enumeration names available to QML as ToastDuration.Short and ToastDuration.Long,
    // while creating such an object in QML stays an error. It must run before the component below
    // is compiled, because that imports the module.
    qmlRegisterUncreatableType<OndrixService::Toast>("OndrixService", 1, 0, "ToastDuration",
                                                     QStringLiteral("Not create this!"));
    std::vector<Shown> shown;
    Toast toast(std::make_unique<FakeToastImpl>(shown));
    QQmlEngine engine;
    // The context property does not take ownership of the toast. The engine is declared after it
    // and so is destroyed first, never holding a dangling pointer.
    engine.rootContext()->setContextProperty(QStringLiteral("toast"), &toast);
    QQmlComponent component(&engine);
    component.setData(
        "import QtQml 2.15\nimport OndrixService 1.0\n"
        "QtObject { Component.onCompleted: { toast.show(\"one\"); "
        "toast.show(\"two\", ToastDuration.Short); toast.show(\"three\", ToastDuration.Long) } }",
        QUrl());
    // create() runs Component.onCompleted before it returns, so all three calls are already
    // recorded without an event loop. It returns null when the QML does not compile, and
    // errorString() then says why.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].message, QStringLiteral("one"));
    EXPECT_EQ(shown[0].duration, OndrixService::Toast::Short);
    EXPECT_EQ(shown[1].message, QStringLiteral("two"));
    EXPECT_EQ(shown[1].duration, OndrixService::Toast::Short);
    EXPECT_EQ(shown[2].duration, OndrixService::Toast::Long);
}

TEST(DesktopToastImpl, WithoutABusTheToastGoesToTheLog) {
    OndrixService::DesktopToastImpl impl(QStringLiteral("no-such-connection"));
    const auto capture = TestSupport::captureQtMessages();
    // The literal is split because a hex escape takes every hex digit that follows: "\x9fe" would
    // be read as one escape, not as the byte 9f and the letter e.
    impl.show(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                "e"),
              ToastDuration::Short);
    EXPECT_TRUE(capture.contains("toast: Gr\xc3\xbc\xc3\x9f"
                                 "e"));

    // No session bus in the environment: the session bus is not even asked for (it would
    // start a bus of its own).
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    OndrixService::DesktopToastImpl session;
    session.show(QStringLiteral("no session"), ToastDuration::Short);
    // A null QByteArray means the variable was not set at all, as opposed to set but empty. Only a
    // variable that existed is put back, so the environment ends as it began.
    if (!address.isNull()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    if (!runtimeDir.isNull()) {
        qputenv("XDG_RUNTIME_DIR", runtimeDir);
    }
    EXPECT_TRUE(capture.contains("toast: no session"));
}

namespace {

// Stands in for the desktop's notification service on a private bus.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Holds the arguments of the latest call in the order of Notify: index 0 is the application
    // name, 3 the summary, 4 the body and 7 the timeout.
    QVariantList lastCall;
    int calls = 0;

public slots:
    // Qt derives the D-Bus signature from these parameter types, so changing one, even to a
    // similar integer type, makes the slot stop matching the call.
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        lastCall = {appName, replacesId, icon, summary, body, actions, hints, timeout};
        ++calls;
        return 7;
    }
};

// A bus of the test's own with two connections: one to serve notifications on, one for the
// toasts (the client).
class ToastOnAPrivateBus : public ::testing::Test {
protected:
    // Both the skip and a failed ASSERT here keep the test body from running, so the bodies can
    // rely on two open connections.
    void SetUp() override {
        if (bus.address().isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not available";
        }
        service = bus.connect(QStringLiteral("toast-service"));
        client = bus.connect(QStringLiteral("toast-client"));
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(client.isConnected());
    }

    // Declared before the connections so that it is destroyed after them.
    TestSupport::PrivateBus bus;
    QDBusConnection service{QString()};
    QDBusConnection client{QString()};
};

} // namespace

TEST_F(ToastOnAPrivateBus, NotifiesTheDesktopServiceOverDBus) {

    // The implementation is given a connection name, not an object, so this must be the name used
    // for the client in SetUp.
    OndrixService::DesktopToastImpl impl(QStringLiteral("toast-client"));
    {
        // Nobody serves notifications yet: the call fails and the toast is logged instead.
        const auto capture = TestSupport::captureQtMessages();
        impl.show(QStringLiteral("unserved"), ToastDuration::Short);
        // The refusal may arrive after show() has returned. The macro keeps processing events for
        // up to 5 seconds until the log line appears.
        QTRY_VERIFY_WITH_TIMEOUT(capture.contains("toast: unserved"), 5000);
    }

    FakeNotifications fake;
    // The object is registered before the name is claimed, so whoever finds the service on the bus
    // also finds the object behind it.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    const QString message = QString::fromUtf8("Failed to update placement \xe2\x80\x93 K\xc3\xbc"
                                              "che");
    impl.show(message, ToastDuration::Short);
    QTRY_COMPARE_WITH_TIMEOUT(fake.calls, 1, 5000);
    ASSERT_EQ(fake.lastCall.size(), 8);
    EXPECT_EQ(fake.lastCall[0].toString(), QStringLiteral("OndrixService"));
    EXPECT_EQ(fake.lastCall[3].toString(), message); // the one line of the toast
    EXPECT_EQ(fake.lastCall[4].toString(), QString());
    EXPECT_EQ(fake.lastCall[7].toInt(), -1);
}

TEST_F(ToastOnAPrivateBus, AToastWithoutANotificationServiceIsShownInTheWindow) {

    Toast toast(std::make_unique<OndrixService::DesktopToastImpl>(QStringLiteral("toast-client")));
    {
        // Nobody takes the window's part: the toast is logged as before.
        const auto capture = TestSupport::captureQtMessages();
        toast.show(QStringLiteral("nobody"));
        QTRY_VERIFY_WITH_TIMEOUT(capture.contains("toast: nobody"), 5000);
    }

    // Connecting the spy gives the signal a receiver, which is the only change from the block
    // above; the same missing service now leads to the window instead of the log.
    QSignalSpy inWindow(&toast, &Toast::showInWindow);
    // Starts a new capture, so the "toast: nobody" line logged earlier cannot upset the check
    // below that nothing was logged.
    const auto capture = TestSupport::captureQtMessages();
    toast.show(QStringLiteral("first"), Toast::Long);
    toast.show(QStringLiteral("second"));
    QTRY_COMPARE_WITH_TIMEOUT(inWindow.count(), 2, 5000);
    EXPECT_EQ(inWindow[0][0].toString(), QStringLiteral("first"));
    EXPECT_EQ(inWindow[0][1].value<ToastDuration>(), Toast::Long);
    EXPECT_EQ(inWindow[1][0].toString(), QStringLiteral("second"));
    EXPECT_EQ(inWindow[1][1].value<ToastDuration>(), Toast::Short);
    // The window shows it; the log stays quiet.
    EXPECT_FALSE(capture.contains("toast:"));

    // With the desktop's service on the bus the window is not asked.
    FakeNotifications fake;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    toast.show(QStringLiteral("served"));
    QTRY_COMPARE_WITH_TIMEOUT(fake.calls, 1, 5000);
    EXPECT_EQ(fake.lastCall[3].toString(), QStringLiteral("served"));
    // Any answer of the service has come back by now; a late one would still count.
    QTest::qWait(200);
    // The two are "first" and "second" from before the service appeared; "served" must not add a
    // third.
    EXPECT_EQ(inWindow.count(), 2);
}

TEST(Toast, WithoutASessionBusTheToastIsShownInTheWindow) {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    Toast toast(std::make_unique<OndrixService::DesktopToastImpl>());
    QSignalSpy inWindow(&toast, &Toast::showInWindow);
    toast.show(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                 "e"));
    // Restored before the ASSERT below, since a failing ASSERT leaves the test at once and would
    // skip this.
    if (!address.isNull()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    if (!runtimeDir.isNull()) {
        qputenv("XDG_RUNTIME_DIR", runtimeDir);
    }
    // No waiting here: with no bus to ask, the signal must have been emitted by the time show()
    // returns.
    ASSERT_EQ(inWindow.count(), 1);
    EXPECT_EQ(inWindow[0][0].toString(), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                           "e"));
}

TEST(Toast, WhereStartUpFoundNoBusTheToastIsShownInTheWindow) {
    // The address that start-up names where no bus runs: asking for the session bus fails.
    TestSupport::TemporaryDataFolder runtime;
    TestSupport::ScopedEnvironment environment;
    environment.unset("DBUS_SESSION_BUS_ADDRESS");
    environment.set("XDG_RUNTIME_DIR", runtime.base());
    // Called after both variables are changed and before the implementation is made, so that it
    // works on the environment prepared here and the toast meets its result.
    OndrixService::keepFromStartingSessionBus();
    Toast toast(std::make_unique<OndrixService::DesktopToastImpl>());
    QSignalSpy inWindow(&toast, &Toast::showInWindow);
    toast.show(QStringLiteral("no bus"));
    QTRY_COMPARE_WITH_TIMEOUT(inWindow.count(), 1, 5000);
    EXPECT_EQ(inWindow[0][0].toString(), QStringLiteral("no bus"));
}

#include "ToastTest.moc"
