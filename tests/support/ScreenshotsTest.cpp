// Screenshots of the window tests: taken only when the environment asks for them, of what the
// window shows once it has settled, and within a bound when it never settles.
#include "support/Screenshots.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

// Sets an environment variable for as long as it lives; a null value unsets it.
class ScopedVariable {
public:
    // Keeps the name's pointer, not a copy, so the name must outlive the object; the string
    // literals used here do.
    ScopedVariable(const char* name, const char* value) : m_name(name), m_saved(qgetenv(name)) {
        // Must be read before the variable is changed. qgetenv gives an empty array both for an
        // unset variable and for an empty one, and the destructor has to tell them apart.
        m_had = qEnvironmentVariableIsSet(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable() {
        if (m_had)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_saved;
    bool m_had = false;
};

// Waits for exposure so that the tests grab a window that is really on show. A failed wait is
// recorded but the window is still returned, as ASSERT macros cannot be used in a function that
// returns a value.
std::unique_ptr<QQuickWindow> shownWindow(const QColor& color) {
    auto window = std::make_unique<QQuickWindow>();
    window->resize(40, 30);
    window->setColor(color);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

} // namespace

TEST(Screenshots, OnlyAValueOtherThanEmptyOrZeroAsksForThem) {
    const struct {
        const char* value;
        bool asked;
    } cases[] = {{"", false}, {"0", false}, {" 0 ", false}, {"  ", false}, {"1", true}, {"yes", true}};
    for (const auto& c : cases)
        EXPECT_EQ(screenshotsAskedFor(c.value), c.asked) << "'" << c.value << "'";
}

TEST(Screenshots, AreSavedOnlyWhenAskedFor) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Declared after the folder, so the variable is restored before the folder is deleted.
    const ScopedVariable output("ONDRIX_TEST_OUTPUT_DIR", folder.path().toLocal8Bit().constData());
    auto window = shownWindow(Qt::red);
    QmlScreenshots forQml;
    {
        const ScopedVariable off("ONDRIX_SCREENSHOTS", nullptr);
        EXPECT_TRUE(screenshotFolder().isEmpty());
        EXPECT_FALSE(forQml.wanted());
        // With screenshots off, true means only that nothing went wrong; the empty folder listing
        // below proves that no file was written.
        EXPECT_TRUE(saveScreenshot(window.get(), QStringLiteral("off.png")));
        EXPECT_TRUE(forQml.save(window.get(), QStringLiteral("off-qml.png")));
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    }
    const ScopedVariable on("ONDRIX_SCREENSHOTS", "1");
    EXPECT_EQ(screenshotFolder(), folder.path());
    EXPECT_TRUE(forQml.wanted());
    ASSERT_TRUE(saveScreenshot(window.get(), QStringLiteral("on.png")));
    ASSERT_TRUE(forQml.save(window.get(), QStringLiteral("on-qml.png")));
    // The same call with screenshots off would return true, since the target is not looked at
    // then.
    EXPECT_FALSE(forQml.save(nullptr, QStringLiteral("nothing.png")));
    for (const char* name : {"on.png", "on-qml.png"}) {
        const QImage saved(QDir(folder.path()).filePath(QString::fromLatin1(name)));
        ASSERT_FALSE(saved.isNull()) << name;
        // Any point inside the 40 by 30 window would do, as it is filled with one colour.
        EXPECT_EQ(saved.pixelColor(5, 5), QColor(Qt::red)) << name;
    }
}

TEST(Screenshots, ASettledGrabShowsTheLastChangeAndOneThatNeverSettlesStillReturns) {
    auto window = shownWindow(Qt::blue);
    // Changed after the window is exposed, so a grab that returned the earlier frame would be blue
    // and fail.
    window->setColor(Qt::green);
    EXPECT_EQ(settledGrab(window.get()).pixelColor(5, 5), QColor(Qt::green));

    // A window that keeps changing: the grab comes back by its limit.
    QTimer changing;
    int tick = 0;
    QObject::connect(&changing, &QTimer::timeout, [&] {
        // The first tick paints black, the second white, and so on. Two grabs can still happen to
        // match, so the test asks only for an image and not for the time taken.
        window->setColor(++tick % 2 ? Qt::black : Qt::white);
        window->update();
    });
    changing.start(1);
    // The short limit replaces the default of three seconds. The timer stops when it is destroyed,
    // before the tick count and window its lambda refers to.
    EXPECT_FALSE(settledGrab(window.get(), 200ms).isNull());
}
