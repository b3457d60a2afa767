// The device pages in the program as a new user starts it, with the simulated device attached and
// the fake update server running, driven through the X server by xdotool as a user's mouse and
// keyboard would: the "Device network" tab lists the nodes and shows a node's properties with
// their marks; an edit is sent and read back from the device, an unsent one survives a switch to
// the other node and back (its temporary dump on disk meanwhile); five quick taps open the
// developers tab, where the fake server's entry is chosen; "Reflash firmware" lists the server's
// versions with the installed one marked and flashes the newer one; the node comes back with it,
// and the property sent before holds its value again. Without a device, on the default backend,
// the tab shows the tree's root alone and no error, and the program still ends at once.
// Screenshots (when asked for) go to $ONDRIX_TEST_OUTPUT_DIR.

#include "support/FakeUpdateServer.h"
#include "support/ProgramWindow.h"
#include "support/QtTestMain.h"
#include "support/TemporaryDataFolder.h"
#include "support/Xdotool.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

using TestSupport::centreOf;
using TestSupport::clickAt;
using TestSupport::evaluate;
using TestSupport::evaluateIn;
using TestSupport::eventuallyProcessingEvents;
using TestSupport::findItem;
using TestSupport::screenshot;
using TestSupport::storedText;
using TestSupport::xdotool;

namespace {

// Start-up makes the application object itself.
const TestSupport::QtTestSetup kSetup(TestSupport::noApplication());

const QString kTracker = QStringLiteral("OndrixTracker0000000000000002");
const QString kBase = QStringLiteral("OndrixBase0000000000000001");

QQuickItem* devicePage(QQuickWindow* window) {
    return findItem(window->contentItem(), QStringLiteral("mdnBrowser"));
}

// An expression over the page's properties (browser, editor, updater, polling, networkHeld).
QVariant onPage(QQuickWindow* window, const QString& expression) {
    return evaluateIn(devicePage(window), expression);
}

QQuickItem* item(const QVariant& value) {
    return qobject_cast<QQuickItem*>(value.value<QObject*>());
}

QQuickItem* pageItem(QQuickWindow* window, const QString& name) {
    return findItem(devicePage(window), name);
}

int rowCount(QQuickWindow* window) {
    QQuickItem* rows = pageItem(window, QStringLiteral("propertyRows"));
    return rows ? rows->property("count").toInt() : 0;
}

QQuickItem* tabButton(QQuickWindow* window, int index) {
    QQuickItem* tabBar = findItem(window->contentItem(), QStringLiteral("tabBar"));
    return tabBar ? item(evaluateIn(tabBar, "itemAt(" + QString::number(index) + ")")) : nullptr;
}

int currentTab(QQuickWindow* window) {
    QQuickItem* tabBar = findItem(window->contentItem(), QStringLiteral("tabBar"));
    return tabBar ? tabBar->property("currentIndex").toInt() : -1;
}

// The editor's row of a property, or null.
QQuickItem* row(QQuickWindow* window, const QString& name) {
    QQuickItem* rows = pageItem(window, QStringLiteral("propertyRows"));
    if (!rows)
        return nullptr;
    return item(evaluateIn(rows, "(function() { for (var i = 0; i < count; ++i) { var r = itemAt(i);"
                                 " if (r && r.entry && r.entry.name === '" +
                                     name + "') return r; } return null; })()"));
}

// "<state>:<value>" of a property in the editor; empty when it is not listed.
QString entry(QQuickWindow* window, const QString& name) {
    QQuickItem* found = row(window, name);
    if (!found)
        return {};
    QObject* property = found->property("entry").value<QObject*>();
    return property ? property->property("state").toString() + ":" + property->property("value").toString()
                    : QString();
}

bool clickItem(QQuickItem* target) {
    return target != nullptr && clickAt(centreOf(target));
}

// Whether every item of that name has a line of its own: a rebuilt column places its children
// only when it is next polished, until then they lie on each other.
bool laidOut(QQuickItem* item, const QString& name, std::set<qreal>& lines) {
    if (item->objectName() == name && !lines.insert(item->mapToScene(QPointF()).y()).second)
        return false;
    for (QQuickItem* child : item->childItems()) {
        if (!laidOut(child, name, lines))
            return false;
    }
    return true;
}

bool laidOut(QQuickWindow* window, const QString& name) {
    std::set<qreal> lines;
    return laidOut(devicePage(window), name, lines);
}

// Selects a node by clicking its bar in the tree.
bool selectNode(QQuickWindow* window, const QString& uniqueNodeId) {
    QQuickItem* node = nullptr;
    if (!eventuallyProcessingEvents([&] {
            return (node = findItem(devicePage(window), "treeNode:" + uniqueNodeId)) != nullptr &&
                   laidOut(window, QStringLiteral("nodeBar"));
        }))
        return false;
    if (!clickItem(findItem(node, QStringLiteral("nodeBar"))))
        return false;
    return eventuallyProcessingEvents([&] {
        return onPage(window, "browser.selectedNodeUniqueId").toString() == uniqueNodeId &&
               onPage(window, "browser.editEnabled").toBool() && rowCount(window) > 0;
    });
}

// Types into a field ("nameText" or "valueText") of a property's row and presses Return.
bool typeInto(QQuickWindow* window, const QString& name, const QString& fieldName, const QString& text) {
    if (!eventuallyProcessingEvents([&] { return laidOut(window, QStringLiteral("propertyRow")); }))
        return false;
    QQuickItem* found = row(window, name);
    QPointer<QQuickItem> field = found ? findItem(found, fieldName) : nullptr;
    // The value field runs far past the window's edge: a click near its start.
    const QPointF at = field ? field->mapToGlobal(QPointF(10, field->height() / 2)) : QPointF();
    if (!field || !clickAt(at))
        return false;
    if (!eventuallyProcessingEvents([&] { return field && field->hasActiveFocus(); }))
        return false;
    return xdotool({"key", "ctrl+a"}) && xdotool({"type", text}) && xdotool({"key", "Return"});
}

bool typeValue(QQuickWindow* window, const QString& name, const QString& value) {
    return typeInto(window, name, QStringLiteral("valueText"), value);
}

bool clickRemoveMark(QQuickWindow* window, const QString& name) {
    QQuickItem* found = row(window, name);
    return found && clickItem(findItem(found, QStringLiteral("removePropertyIcon")));
}

// Opens the action menu and clicks one of its entries once it has unfolded.
bool chooseAction(QQuickWindow* window, const QString& action) {
    QQuickItem* menu = pageItem(window, QStringLiteral("menu"));
    QQuickItem* entries = menu ? item(menu->property("entries")) : nullptr;
    if (!entries)
        return false;
    // The entries unfold and fold over a few frames: a press while they still move from the last
    // time would find them where they were.
    const auto settled = [&](bool opened) {
        return eventuallyProcessingEvents([&] {
            return menu->property("isOpened").toBool() == opened && entries->scale() == (opened ? 1.0 : 0.0);
        });
    };
    if (!settled(false) || !clickItem(item(menu->property("mainButton"))) || !settled(true))
        return false;
    QQuickItem* label = nullptr;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
        if (QString::fromLatin1(at->metaObject()->className()).contains("Button") &&
            at->property("text").toString() == action)
            label = at;
        for (QQuickItem* child : at->childItems())
            visit(child);
    };
    visit(entries);
    return label && label->isEnabled() && clickItem(label) && settled(false);
}

// What a dialog loader of the page shows; the loaders stand on the main window's page stack.
QQuickItem* loaded(QQuickWindow* window, const QString& loader) {
    QQuickItem* found = findItem(window->contentItem(), loader);
    return found ? item(found->property("item")) : nullptr;
}

QQuickItem* firmwareDialog(QQuickWindow* window) {
    return loaded(window, QStringLiteral("deviceDialogLoader"));
}

// An item of the dialog's content or buttons, which the dialog shows over the whole window.
QQuickItem* inDialog(QQuickItem* dialog, const QString& name) {
    QQuickItem* found = findItem(item(evaluateIn(dialog, "dialogContentItem")), name);
    return found ? found : findItem(item(evaluateIn(dialog, "dialogButtonsItem")), name);
}

QString dumpFile(const QString& uniqueNodeId, const QString& property) {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/mdnProperties/" +
           uniqueNodeId + "_tmp/" + property;
}

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(DevicePagesProgram, ANewUserBrowsesEditsAndUpdatesTheSimulatedDevice) {
    // Firmware large enough for its write to take a few of the dialog's polls.
    Ondrix::TestSupport::FakeUpdateServerConfig config =
        Ondrix::TestSupport::FakeUpdateServerConfig::defaults();
    config.firmwarePayloadBytes = 64 * 1024;
    Ondrix::TestSupport::FakeUpdateServer server(config);
    server.start(0);
    // The seeded default "update" names no server; the entry "update1" names the fake one and is
    // chosen on the developers page.
    TestSupport::ScopedEnvironment environment;
    environment.set("ONDRIX_USB_BACKEND", "simulator");
    environment.unset("ONDRIX_SIMULATOR_CONFIG");
    environment.unset("ONDRIX_UPDATE_HOST_PRIMARY");
    environment.set("ONDRIX_UPDATE_HOST_SECONDARY", "127.0.0.1:" + std::to_string(server.port()));

    TestSupport::runProgramUnderXdotool([&](QQuickWindow* window) {
        // 1. The tab lists the nodes by hardware name; a node shows its properties with marks.
        ASSERT_TRUE(clickItem(tabButton(window, 2)));
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return currentTab(window) == 2 && devicePage(window) != nullptr; }));
        ASSERT_TRUE(selectNode(window, kTracker));
        EXPECT_EQ(rowCount(window), 10);
        EXPECT_EQ(entry(window, "cfg/Channel"), "0:11");
        EXPECT_EQ(entry(window, "sys/HardwareName"), "0:OndrixTracker");
        ASSERT_TRUE(typeValue(window, "cfg/ReportRateHz", "500"));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return entry(window, "cfg/ReportRateHz") == "1:500"; }));
        screenshot(window, "device-1-tree-and-editor");

        // 2. An edit sent and read back from the device; an unsent one survives a node switch.
        ASSERT_TRUE(chooseAction(window, "Reload settings from device"));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return entry(window, "cfg/ReportRateHz") == "0:240"; }));
        ASSERT_TRUE(typeValue(window, "cfg/Channel", "42"));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return entry(window, "cfg/Channel") == "1:42"; }));
        ASSERT_TRUE(chooseAction(window, "Send settings to device"));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return entry(window, "cfg/Channel") == "0:42"; }));
        ASSERT_TRUE(chooseAction(window, "Reload settings from device"));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return entry(window, "cfg/Channel") == "0:42"; }))
            << "the device holds 42";

        // Unsent: a changed value, a removed property and an added one.
        ASSERT_TRUE(typeValue(window, "cfg/ReportRateHz", "120"));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return entry(window, "cfg/ReportRateHz") == "1:120"; }));
        ASSERT_TRUE(clickRemoveMark(window, "cfg/Name"));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return entry(window, "cfg/Name").startsWith("2:"); }));
        ASSERT_TRUE(clickItem(pageItem(window, QStringLiteral("addNewPropertyButton"))));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return row(window, QString()) != nullptr; }));
        ASSERT_TRUE(typeInto(window, QString(), QStringLiteral("nameText"), "cfg/Note"));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return row(window, "cfg/Note") != nullptr; }));
        ASSERT_TRUE(typeValue(window, "cfg/Note", "hello"));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return entry(window, "cfg/Note") == "3:hello"; }));
        ASSERT_TRUE(selectNode(window, kBase));
        EXPECT_EQ(fileText(dumpFile(kTracker, "cfg/ReportRateHz")), "120");
        EXPECT_EQ(fileText(dumpFile(kTracker, "cfg/Channel")), "42");
        EXPECT_EQ(fileText(dumpFile(kTracker, "cfg/Note")), "hello");
        EXPECT_FALSE(QFile::exists(dumpFile(kTracker, "cfg/Name"))) << "removed, so not kept";
        EXPECT_EQ(entry(window, "cfg/Channel"), "0:11") << "the other node's own values";
        ASSERT_TRUE(selectNode(window, kTracker));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return entry(window, "cfg/ReportRateHz") == "1:120"; }));
        EXPECT_EQ(entry(window, "cfg/Channel"), "0:42");
        EXPECT_TRUE(entry(window, "cfg/Name").startsWith("2:"));
        EXPECT_EQ(entry(window, "cfg/Note"), "3:hello");
        screenshot(window, "device-2-unsent-edits-kept");
        // Taken back: nothing is left unsent.
        ASSERT_TRUE(chooseAction(window, "Reload settings from device"));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return !onPage(window, "editor.edited").toBool(); }));

        // 3. Five quick taps open the developers tab, where the fake server's entry is chosen.
        QQuickItem* tabBar = findItem(window->contentItem(), QStringLiteral("tabBar"));
        ASSERT_NE(tabBar, nullptr);
        ASSERT_TRUE(clickAt(tabBar->mapToGlobal(QPointF(20, tabBar->height() / 2)),
                            window->property("developersMenuPressCount").toInt()));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return currentTab(window) == 3; }));
        EXPECT_EQ(onPage(window, "polling.running").toBool(), false) << "hidden: not polled";
        EXPECT_EQ(onPage(window, "networkHeld").toBool(), false) << "hidden: the network is released";
        QQuickItem* combo = findItem(window->contentItem(), QStringLiteral("selectUpdateServerCombobox"));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->property("currentText").toString(), "update");
        ASSERT_TRUE(clickItem(combo));
        QQuickItem* choice = nullptr;
        ASSERT_TRUE(eventuallyProcessingEvents([&] {
            return (choice = item(evaluateIn(combo, "popup.contentItem.itemAtIndex(1)"))) != nullptr;
        }));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return evaluateIn(combo, "popup.opened").toBool(); }));
        ASSERT_TRUE(clickItem(choice));
        ASSERT_TRUE(
            eventuallyProcessingEvents([&] { return storedText("updateServer", ".default") == "update1"; }));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return !evaluateIn(combo, "popup.visible").toBool(); }));
        screenshot(window, "device-3-developers-page");

        // 4. With nothing unsent, "Reflash firmware" lists the versions and flashes the newer one.
        ASSERT_TRUE(clickItem(tabButton(window, 2)));
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return currentTab(window) == 2 && onPage(window, "networkHeld").toBool(); }));
        ASSERT_TRUE(
            eventuallyProcessingEvents([&] { return onPage(window, "browser.editEnabled").toBool(); }));
        ASSERT_TRUE(chooseAction(window, "Reflash firmware"));
        QQuickItem* dialog = nullptr;
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return (dialog = firmwareDialog(window)) != nullptr; }));
        // The server answers off the GUI thread; the dialog is open meanwhile.
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return !onPage(window, "updater.busy").toBool(); }));
        EXPECT_EQ(onPage(window, "updater.firmwareVersions").toStringList(), (QStringList{"7.4.2", "7.5.0"}));
        EXPECT_EQ(onPage(window, "updater.installedFirmwareId").toInt(), 0);
        EXPECT_EQ(onPage(window, "polling.running").toBool(), false) << "the dialog stops the polling";
        QQuickItem* list = inDialog(dialog, QStringLiteral("firmwareList"));
        ASSERT_NE(list, nullptr);
        QQuickItem* newer = nullptr;
        ASSERT_TRUE(eventuallyProcessingEvents([&] {
            return QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, newer),
                                             Q_ARG(int, 1)) &&
                   newer != nullptr;
        }));
        ASSERT_TRUE(clickItem(newer));
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return onPage(window, "updater.selectedFirmwareId").toInt() == 1; }));
        ASSERT_TRUE(clickItem(inDialog(dialog, QStringLiteral("flashButton"))));
        // The progress bar, from the download through the flash to its end.
        std::vector<double> flashing;
        bool shotDuring = false;
        ASSERT_TRUE(eventuallyProcessingEvents([&] {
            const int state = onPage(window, "updater.state").toInt();
            if (state == 2) {
                flashing.push_back(onPage(window, "updater.progress").toDouble());
                if (!shotDuring && flashing.back() > 0) {
                    shotDuring = true;
                    screenshot(window, "device-4-flashing");
                }
            }
            return state == 3 || state == 4;
        }));
        EXPECT_EQ(onPage(window, "updater.state").toInt(), 3)
            << onPage(window, "updater.errorMessage").toString().toStdString();
        EXPECT_TRUE(shotDuring) << "the progress moved while flashing";
        EXPECT_TRUE(std::is_sorted(flashing.begin(), flashing.end()));
        EXPECT_EQ(onPage(window, "updater.progress").toDouble(), 1.0) << "the bar ends full";

        // 5. The node is back with the new version, marked installed, and its setting restored.
        EXPECT_EQ(onPage(window, "updater.installedFirmwareId").toInt(), 1);
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return entry(window, "cfg/Channel") == "0:42"; }));
        EXPECT_EQ(entry(window, "sys/FirmwareVersion"), "0:7.5.0");
        EXPECT_EQ(loaded(window, QStringLiteral("deviceErrorDialogLoader")), nullptr) << "no error shown";
        screenshot(window, "device-5-updated");
        ASSERT_TRUE(clickItem(inDialog(dialog, QStringLiteral("backButton"))));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return onPage(window, "polling.running").toBool(); }));
        ASSERT_TRUE(chooseAction(window, "Reload settings from device"));
        ASSERT_TRUE(
            eventuallyProcessingEvents([&] { return entry(window, "sys/FirmwareVersion") == "0:7.5.0"; }));
        EXPECT_EQ(entry(window, "cfg/Channel"), "0:42") << "the device holds the restored value";
        screenshot(window, "device-6-read-again");

        // Back to the first tab: the network is released before the program ends.
        ASSERT_TRUE(clickItem(tabButton(window, 0)));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return !onPage(window, "networkHeld").toBool(); }));
    });
    server.stop();
}

TEST(DevicePagesProgram, WithoutADeviceTheTabShowsTheRootAloneAndTheProgramEndsPromptly) {
    // The default backend, which finds no device here (or no USB at all).
    TestSupport::ScopedEnvironment environment;
    environment.unset("ONDRIX_USB_BACKEND");
    std::chrono::steady_clock::time_point closing;
    TestSupport::runProgramUnderXdotool([&](QQuickWindow* window) {
        ASSERT_TRUE(clickItem(tabButton(window, 2)));
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return currentTab(window) == 2 && devicePage(window) != nullptr; }));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return onPage(window, "networkHeld").toBool(); }));
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return findItem(devicePage(window), QStringLiteral("treeNode:0")) != nullptr; }));
        // A few polls of the tree, in which a device would have shown.
        QSignalSpy polls(onPage(window, "polling").value<QObject*>(), SIGNAL(triggered()));
        ASSERT_TRUE(polls.isValid());
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return polls.count() >= 3; }));
        EXPECT_EQ(onPage(window, "browser.deviceTree.content.length").toInt(), 0);
        EXPECT_FALSE(onPage(window, "browser.editEnabled").toBool());
        EXPECT_EQ(rowCount(window), 0);
        EXPECT_FALSE(pageItem(window, QStringLiteral("menu"))->isVisible());
        EXPECT_EQ(loaded(window, QStringLiteral("deviceErrorDialogLoader")), nullptr) << "no error shown";
        EXPECT_EQ(loaded(window, QStringLiteral("deviceDialogLoader")), nullptr);
        screenshot(window, "device-0-no-device");
        // The program ends with the tab shown and the network held.
        closing = std::chrono::steady_clock::now();
    });
    // Far less than a device's reboot wait (20 s) or the USB event thread's idle wait (60 s),
    // which a hang on a device or a missed wake-up would cost.
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(10));
}
