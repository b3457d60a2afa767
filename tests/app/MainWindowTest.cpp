// The real main window, started the way main starts it: tab titles, version label, dialog
// sizes, the page stack and the hidden developers gesture. Runs offscreen in CI and once more
// under Xvfb on a real X window; when screenshots are asked for it saves a picture of the window.

#include "app/Startup.h"
#include "support/ProgramWindow.h"
#include "support/QtTestMain.h"
#include "support/Screenshots.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace OndrixService;

namespace {

// Start-up makes the application object itself.
const TestSupport::QtTestSetup kSetup(TestSupport::noApplication());

using TestSupport::evaluate;
using TestSupport::eventuallyProcessingEvents;
using TestSupport::findItem;
using FakePlatform = TestSupport::FakeStartupPlatform;

int runWithWindow(FakePlatform& platform, const std::function<void(QQuickWindow*)>& checks) {
    return TestSupport::runProgramWithWindow(platform, {}, checks);
}

int currentTab(QQuickItem* tabBar) {
    return tabBar->property("currentIndex").toInt();
}

void pressTabBar(QQuickWindow* window, QQuickItem* tabBar, int presses) {
    const QPoint onFirstTab = tabBar->mapToScene(QPointF(20, tabBar->height() / 2)).toPoint();
    for (int i = 0; i < presses; ++i) {
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, onFirstTab);
        QTest::qWait(30);
    }
}

} // namespace

TEST(MainWindow, ShowsItsTabsAndVersionAndClosesThroughCloseApplication) {
    FakePlatform platform;
    platform.version = LinuxStartupPlatform().packageVersion();
    const int result = runWithWindow(platform, [](QQuickWindow* window) {
        EXPECT_EQ(window->width(), 1000);
        EXPECT_EQ(window->height(), 600);

        QQuickItem* tabBar = findItem(window->contentItem(), QStringLiteral("tabBar"));
        ASSERT_NE(tabBar, nullptr);
        EXPECT_EQ(tabBar->property("count").toInt(), 4);
        const char* titles[] = {"Environments", "Placements", "Device network"};
        for (int i = 0; i < 4; ++i) {
            QQuickItem* button = nullptr;
            QMetaObject::invokeMethod(tabBar, "itemAt", Q_RETURN_ARG(QQuickItem*, button), Q_ARG(int, i));
            ASSERT_NE(button, nullptr);
            if (i < 3) {
                EXPECT_EQ(button->property("text").toString(), QLatin1String(titles[i]));
                EXPECT_TRUE(button->isVisible());
                EXPECT_GT(button->width(), 0);
            } else {
                // The developers menu has no visible tab.
                EXPECT_FALSE(button->isVisible());
                EXPECT_EQ(button->width(), 0);
            }
        }
        EXPECT_EQ(currentTab(tabBar), 0);

        QQuickItem* label = findItem(window->contentItem(), QStringLiteral("versionLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("text").toString(), QStringLiteral("v" ONDRIX_PACKAGE_VERSION));

        // Dialog sizes: 0.9 of the window, raised to the minimum, lowered to the maximum.
        const double w = window->width() * 0.9;
        const double h = window->height() * 0.9;
        EXPECT_DOUBLE_EQ(evaluate(window, "calculateDialogWidth(100, 5000)").toDouble(), w);
        EXPECT_DOUBLE_EQ(evaluate(window, "calculateDialogWidth(5000, 6000)").toDouble(), 5000);
        EXPECT_DOUBLE_EQ(evaluate(window, "calculateDialogWidth(100, 200)").toDouble(), 200);
        EXPECT_DOUBLE_EQ(evaluate(window, "calculateDialogHeight(5000)").toDouble(), h);
        EXPECT_DOUBLE_EQ(evaluate(window, "calculateDialogHeight(100)").toDouble(), 100);

        // popView leaves the tab page in place.
        EXPECT_FALSE(evaluate(window, "stackView.popView()").toBool());
        evaluate(window, "stackView.push(Qt.createQmlObject('import QtQuick 2.12; Item {}', stackView))");
        EXPECT_EQ(evaluate(window, "stackView.depth").toInt(), 2);
        EXPECT_TRUE(evaluate(window, "stackView.popView()").toBool());
        EXPECT_EQ(evaluate(window, "stackView.depth").toInt(), 1);

        EXPECT_TRUE(TestSupport::saveScreenshot(window, QStringLiteral("main-window.png")));

        evaluate(window, "closeApplication()");
        EXPECT_TRUE(evaluate(window, "isClosed").toBool());
    });
    // Closing the last window ends the event loop normally.
    EXPECT_EQ(result, 0);
}

TEST(MainWindow, VersionLabelIsEmptyWithoutAVersion) {
    FakePlatform platform;
    platform.version.clear();
    const int result = runWithWindow(platform, [](QQuickWindow* window) {
        QQuickItem* label = findItem(window->contentItem(), QStringLiteral("versionLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("text").toString(), QString());
    });
    EXPECT_EQ(result, 0);
}

TEST(MainWindow, QuickPressesOnTheTabBarOpenTheDevelopersMenu) {
    FakePlatform platform;
    const int result = runWithWindow(platform, [](QQuickWindow* window) {
        QQuickItem* tabBar = findItem(window->contentItem(), QStringLiteral("tabBar"));
        QQuickItem* content = findItem(window->contentItem(), QStringLiteral("content"));
        ASSERT_NE(tabBar, nullptr);
        ASSERT_NE(content, nullptr);
        QQuickItem* gesture = findItem(window->contentItem(), QStringLiteral("developersGesture"));
        ASSERT_NE(gesture, nullptr);
        const int needed = window->property("developersMenuPressCount").toInt();
        ASSERT_GT(needed, 1);

        // A pause of more than a whole tick between presses starts the count again. The pauses
        // run on a short tick until the count is over; the presses keep the program's own tick.
        const QVariant tick = window->property("developersTickInterval");
        const auto pause = [&] {
            window->setProperty("developersTickInterval", 10);
            EXPECT_TRUE(
                eventuallyProcessingEvents([&] { return gesture->property("pressCount").toInt() == 0; }));
            window->setProperty("developersTickInterval", tick);
        };
        pressTabBar(window, tabBar, needed - 1);
        pause();
        pressTabBar(window, tabBar, 1);
        pause();
        EXPECT_EQ(currentTab(tabBar), 0);

        // The presses still reach the tab bar; a quick series opens the hidden fourth tab.
        pressTabBar(window, tabBar, needed);
        EXPECT_TRUE(eventuallyProcessingEvents([&] { return currentTab(tabBar) == 3; }));
        EXPECT_EQ(content->property("currentIndex").toInt(), 3);
    });
    EXPECT_EQ(result, 0);
}
