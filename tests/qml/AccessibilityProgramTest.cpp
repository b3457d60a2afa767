// Every control a user can press in the program, as a screen reader or any tool that drives the
// window through the accessibility tree meets it: the main window, both entity pages with their
// add and card menus, the placement editor, the rigid editor in each of its tools with its menu,
// and the rigid editor's further pages, the device network page over the simulated device with its
// action menu and its firmware dialog (over the fake update server), and the developers page. A
// control's accessible name is its visible text, or for a control that shows only an icon, the
// text of its tooltip; a name made of icon glyphs names nothing.

#include "support/FakeUpdateServer.h"
#include "support/PrivateBus.h"
#include "support/ProgramWindow.h"
#include "support/QtTestMain.h"
#include "support/TemporaryDataFolder.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using TestSupport::evaluate;
using TestSupport::eventuallyProcessingEvents;
using TestSupport::findItem;
using TestSupport::kCurrentPage;
using TestSupport::kEnvironmentPage;
using TestSupport::kPlacementPage;

namespace {

// Start-up makes the application object itself.
const TestSupport::QtTestSetup kSetup(TestSupport::noApplication());

bool pressable(const QQuickItem* item) {
    return item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox");
}

// The icon font's glyphs lie in the private use area and just above it.
bool onlyIconGlyphs(const QString& text) {
    for (const QChar c : text) {
        if (!c.isSpace() && (c.unicode() < 0xE000 || c.unicode() > 0xF9FF))
            return false;
    }
    return true;
}

QString describe(const QQuickItem* item) {
    QStringList path;
    for (const QQuickItem* at = item; at && path.size() < 4; at = at->parentItem()) {
        const QString name = at->objectName();
        path.prepend(QString::fromLatin1(at->metaObject()->className()) +
                     (name.isEmpty() ? QString() : "#" + name));
    }
    return path.join(QStringLiteral(" > ")) + " text '" + item->property("text").toString() + "'";
}

// The visible pressable controls under the window's content (pop-ups included) that have no
// name a person could use.
QStringList namelessControls(QQuickWindow* window) {
    QStringList nameless;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (!item->isVisible() || item->opacity() == 0.0 || item->width() <= 0 || item->height() <= 0)
            return;
        if (pressable(item)) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
            const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
            if (onlyIconGlyphs(name))
                nameless << describe(item);
        }
        for (QQuickItem* child : item->childItems())
            visit(child);
    };
    visit(window->contentItem());
    return nameless;
}

void expectAllNamed(QQuickWindow* window, const char* where) {
    const QStringList nameless = namelessControls(window);
    EXPECT_TRUE(nameless.isEmpty()) << where << ":\n  "
                                    << nameless.join(QStringLiteral("\n  ")).toStdString();
}

bool menuOpened(QQuickWindow* window, const QString& menu) {
    return evaluate(window, menu + ".opened").toBool();
}

// Opens the card menu of the page's first card, checks it and closes it again.
void checkCardMenu(QQuickWindow* window, const QString& page, const char* where) {
    auto* cell = qobject_cast<QQuickItem*>(evaluate(window, page + ".grid.itemAtIndex(0)").value<QObject*>());
    ASSERT_NE(cell, nullptr);
    QQuickItem* button = findItem(cell, QStringLiteral("cardMenuButton"));
    ASSERT_NE(button, nullptr);
    QMetaObject::invokeMethod(button, "clicked");
    QQuickItem* loader = findItem(button, QStringLiteral("cardMenuLoader"));
    ASSERT_NE(loader, nullptr);
    QObject* creator = loader->property("item").value<QObject*>();
    ASSERT_NE(creator, nullptr);
    QObject* menu = creator->property("menu").value<QObject*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(eventuallyProcessingEvents([&] { return menu->property("opened").toBool(); }));
    expectAllNamed(window, where);
    QMetaObject::invokeMethod(menu, "close");
    ASSERT_TRUE(eventuallyProcessingEvents([&] { return !TestSupport::popupShown(window); }));
}

void checkAddMenu(QQuickWindow* window, const QString& page, const char* where) {
    evaluate(window, page + ".addMenu.mainButton.isToggled = true");
    ASSERT_TRUE(eventuallyProcessingEvents(
        [&] { return evaluate(window, page + ".addMenu.entries.scale === 1").toBool(); }));
    expectAllNamed(window, where);
    evaluate(window, page + ".addMenu.close()");
    ASSERT_TRUE(eventuallyProcessingEvents(
        [&] { return !evaluate(window, page + ".addMenu.entries.visible").toBool(); }));
}

void checkEditorMenu(QQuickWindow* window, const char* where) {
    const QString menu = kCurrentPage + ".toolBar.menuComponent.menu";
    if (evaluate(window, kCurrentPage + ".toolBar.menuItemsCount").toInt() == 0)
        return;
    QMetaObject::invokeMethod(
        qobject_cast<QObject*>(evaluate(window, kCurrentPage + ".toolBar.menuButton").value<QObject*>()),
        "clicked");
    ASSERT_TRUE(eventuallyProcessingEvents([&] { return menuOpened(window, menu); }));
    expectAllNamed(window, where);
    evaluate(window, menu + ".close()");
    ASSERT_TRUE(eventuallyProcessingEvents([&] { return !TestSupport::popupShown(window); }));
}

// The roles of the elements that the accessibility tree under the window shows under that name,
// as a screen reader lists them (hidden ones are not read).
std::vector<QAccessible::Role> accessibleElements(QQuickWindow* window, const QString& name) {
    std::vector<QAccessible::Role> found;
    std::function<void(QAccessibleInterface*, int)> visit = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 100)
            return;
        if (node->text(QAccessible::Name) == name && !node->state().invisible)
            found.push_back(node->role());
        for (int i = 0; i < node->childCount(); ++i)
            visit(node->child(i), depth + 1);
    };
    visit(QAccessible::queryAccessibleInterface(window), 0);
    return found;
}

// Makes the program's accessibility bridge active from its start, as a desktop with an assistive
// technology running does: the bridge finds the accessibility bus's address on the X root window
// (here the test's own bus) and talks to the session bus first.
bool publishAccessibilityBus(const TestSupport::PrivateBus& bus) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const std::string command =
        "xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS '" + bus.address().toStdString() + "'";
    return !qEnvironmentVariableIsEmpty("DISPLAY") && std::system(command.c_str()) == 0;
}

void leavePage(QQuickWindow* window, int depth) {
    evaluate(window, kCurrentPage + ".navigateBack(false)");
    ASSERT_TRUE(eventuallyProcessingEvents([&] {
        return evaluate(window, "stackView.depth === " + QString::number(depth) + " && !stackView.busy")
            .toBool();
    }));
}

// The first interface under `from` in the accessibility tree with that role and name, or null.
QAccessibleInterface* findAccessible(QAccessibleInterface* from, QAccessible::Role role, const QString& name,
                                     int depth = 0) {
    if (!from || depth > 40)
        return nullptr;
    if (from->role() == role && from->text(QAccessible::Name) == name)
        return from;
    for (int i = 0; i < from->childCount(); ++i) {
        if (QAccessibleInterface* found = findAccessible(from->child(i), role, name, depth + 1))
            return found;
    }
    return nullptr;
}

// The firmware dialog as a screen reader meets it: a dialog named by its header, holding the
// version list, whose rows are list items named by their versions, the installed one said so; a
// row's press action chooses it. The versions come from the fake update server.
void checkFirmwareDialog(QQuickWindow* window, QQuickItem* devicePage) {
    TestSupport::evaluateIn(devicePage, "onMenuItemClicked('Reflash firmware')");
    ASSERT_TRUE(eventuallyProcessingEvents([&] {
        return !TestSupport::evaluateIn(devicePage, "updater.busy").toBool() &&
               TestSupport::evaluateIn(devicePage, "updater.firmwareCount").toInt() == 2;
    })) << TestSupport::evaluateIn(devicePage, "updater.errorMessage").toString().toStdString();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(root, nullptr);
    QAccessibleInterface* dialog = nullptr;
    ASSERT_TRUE(eventuallyProcessingEvents([&] {
        dialog = findAccessible(root, QAccessible::Dialog, QStringLiteral("Select firmware"));
        return dialog != nullptr;
    }));
    QAccessibleInterface* list =
        findAccessible(dialog, QAccessible::List, QStringLiteral("Firmware versions"));
    ASSERT_NE(list, nullptr) << "the version list is inside the dialog";
    QAccessibleInterface* installed =
        findAccessible(list, QAccessible::ListItem, QStringLiteral("Firmware 7.4.2, installed"));
    QAccessibleInterface* newer =
        findAccessible(list, QAccessible::ListItem, QStringLiteral("Firmware 7.5.0"));
    ASSERT_NE(installed, nullptr);
    ASSERT_NE(newer, nullptr);
    EXPECT_TRUE(installed->state().selected) << "the first version is chosen when the list comes";
    ASSERT_NE(newer->actionInterface(), nullptr);
    newer->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(TestSupport::evaluateIn(devicePage, "updater.selectedFirmwareId").toInt(), 1);
    EXPECT_TRUE(newer->state().selected);
    expectAllNamed(window, "firmware dialog");

    // A failure is shown in its own dialog, named, its text readable.
    TestSupport::evaluateIn(devicePage,
                            "updater.errorMessage = 'The update server answered 404 for the version list'");
    ASSERT_TRUE(eventuallyProcessingEvents(
        [&] { return findAccessible(root, QAccessible::Dialog, QStringLiteral("Error")) != nullptr; }));
    QAccessibleInterface* error = findAccessible(root, QAccessible::Dialog, QStringLiteral("Error"));
    EXPECT_NE(findAccessible(error, QAccessible::EditableText,
                             QStringLiteral("The update server answered 404 for the version list")),
              nullptr);
    TestSupport::evaluateIn(devicePage, "updater.errorMessage = ''");
    QQuickItem* errorLoader = findItem(window->contentItem(), QStringLiteral("deviceErrorDialogLoader"));
    ASSERT_NE(errorLoader, nullptr);
    QMetaObject::invokeMethod(
        errorLoader->property("item").value<QObject*>()->property("dialog").value<QObject*>(), "close");
    QQuickItem* loader = findItem(window->contentItem(), QStringLiteral("deviceDialogLoader"));
    ASSERT_NE(loader, nullptr);
    QMetaObject::invokeMethod(
        loader->property("item").value<QObject*>()->property("dialog").value<QObject*>(), "close");
    ASSERT_TRUE(eventuallyProcessingEvents([&] { return !TestSupport::popupShown(window); }));
}

} // namespace

TEST(AccessibilityProgram, EveryPressableControlHasAName) {
    TestSupport::PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not available";
    ASSERT_TRUE(publishAccessibilityBus(bus)) << "needs an X server (run under cmake/RunOnXvfb.sh) and xprop";
    // A device on the device network page.
    TestSupport::ScopedEnvironment environment;
    environment.set("ONDRIX_USB_BACKEND", "simulator");
    environment.unset("ONDRIX_SIMULATOR_CONFIG");
    // The seeded update server, whose versions the firmware dialog lists.
    Ondrix::TestSupport::FakeUpdateServer server;
    server.start(0);
    environment.set("ONDRIX_UPDATE_HOST_PRIMARY", "127.0.0.1:" + std::to_string(server.port()));
    TestSupport::FakeStartupPlatform platform;
    const int result = TestSupport::runProgramWithWindow(platform, {}, [&](QQuickWindow* window) {
        ASSERT_TRUE(QAccessible::isActive());
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, kEnvironmentPage + ".grid.count").toInt() == 4; }));
        expectAllNamed(window, "environments page");
        checkAddMenu(window, kEnvironmentPage, "environments add menu");
        checkCardMenu(window, kEnvironmentPage, "environment card menu");

        evaluate(window, "stackView.get(0).currentTabIndex = 1");
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, kPlacementPage + ".grid.count").toInt() == 8; }));
        expectAllNamed(window, "placements page");
        checkAddMenu(window, kPlacementPage, "placements add menu");
        checkCardMenu(window, kPlacementPage, "placement card menu");
        evaluate(window, kPlacementPage + ".cardMenuAction('Edit', 'Identity', " + kPlacementPage +
                             ".model.data(" + kPlacementPage + ".model.index(0, 0), 258))");
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, "stackView.depth === 2 && !stackView.busy").toBool(); }));
        expectAllNamed(window, "placement editor");
        EXPECT_TRUE(evaluate(window, kCurrentPage + ".requestClose()").toBool());
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, "stackView.depth === 1 && !stackView.busy").toBool(); }));

        evaluate(window, "stackView.get(0).currentTabIndex = 0");
        evaluate(window, kEnvironmentPage + ".cardMenuAction('Edit', 'Fenrik', " + kEnvironmentPage +
                             ".model.data(" + kEnvironmentPage + ".model.index(0, 0), 258))");
        ASSERT_TRUE(TestSupport::waitForCurrentPage(window, QStringLiteral("rigidEnvironmentEditor")));
        for (const char* tool : {"panButton", "editButton", "selectionButton"}) {
            QQuickItem* button = TestSupport::currentPageItem(window, QString::fromLatin1(tool));
            ASSERT_NE(button, nullptr) << tool;
            button->setProperty("checked", true);
            expectAllNamed(window, tool);
        }
        checkEditorMenu(window, "editor menu");

        // The editor's further pages.
        for (const char* opener :
             {"openSimulationSettings", "openTrackingOptimiser", "openFeaturesOptimiser", "openRouting"}) {
            evaluate(window, kCurrentPage + "." + QString::fromLatin1(opener) + "()");
            ASSERT_TRUE(eventuallyProcessingEvents([&] {
                return evaluate(window, "stackView.depth === 3 && !stackView.busy").toBool();
            })) << opener;
            expectAllNamed(window, opener);
            checkEditorMenu(window, opener);
            leavePage(window, 2);
        }
        leavePage(window, 1);

        // The device pages, with a node of the simulated device selected and the menu unfolded.
        evaluate(window, "stackView.get(0).currentTabIndex = 2");
        QQuickItem* devicePage = nullptr;
        ASSERT_TRUE(eventuallyProcessingEvents([&] {
            devicePage = findItem(window->contentItem(), QStringLiteral("mdnBrowser"));
            return devicePage && devicePage->property("networkHeld").toBool();
        }));
        ASSERT_TRUE(eventuallyProcessingEvents([&] {
            TestSupport::evaluateIn(devicePage,
                                    "browser.selectedNodeUniqueId = 'OndrixTracker0000000000000002'");
            return TestSupport::evaluateIn(devicePage, "browser.editEnabled").toBool();
        }));
        expectAllNamed(window, "device network page");
        // The device actions: the menu's button, and each action once as a button while the menu
        // is unfolded; the label beside an action's round button names it and is no second
        // control.
        const char* const actions[] = {"Reload settings from device", "Send settings to device",
                                       "Reflash firmware"};
        const std::vector<QAccessible::Role> oneButton = {QAccessible::Button};
        EXPECT_EQ(accessibleElements(window, QStringLiteral("Device actions")), oneButton);
        for (const char* action : actions)
            EXPECT_TRUE(accessibleElements(window, QString::fromLatin1(action)).empty()) << action;
        QQuickItem* menu = findItem(devicePage, QStringLiteral("menu"));
        ASSERT_NE(menu, nullptr);
        TestSupport::evaluateIn(menu, "mainButton.isToggled = true");
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return TestSupport::evaluateIn(menu, "entries.scale === 1").toBool(); }));
        expectAllNamed(window, "device actions menu");
        for (const char* action : actions)
            EXPECT_EQ(accessibleElements(window, QString::fromLatin1(action)), oneButton) << action;
        QMetaObject::invokeMethod(menu, "close");
        checkFirmwareDialog(window, devicePage);

        evaluate(window, "stackView.get(0).currentTabIndex = 3");
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return findItem(window->contentItem(), QStringLiteral("developersMenu")); }));
        expectAllNamed(window, "developers page");
    });
    EXPECT_EQ(result, 0);
}
