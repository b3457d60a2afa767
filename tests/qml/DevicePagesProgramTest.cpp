// The device pages in the program as a new user starts it, with the simulated device attached and
// the fake update server running, driven through the X server by xdotool as a user's mouse and
// keyboard would: the "Device network" tab lists the nodes and shows a node's properties with
// their marks; an edit is sent and read back from the device, an unsent one survives a switch to
// the other node and back (its temporary dump on disk meanwhile); five quick taps open the
// developers tab, where the fake server's entry is chosen; "Reflash firmware" lists the server's
// versions with the installed one marked and flashes the newer one; the node comes back with it,
// and the property sent before holds its value again. Screenshots go to ONDRIX_TEST_OUTPUT_DIR.

#include "support/FakeUpdateServer.h"
#include "support/ProgramWindow.h"
#include "support/QtTestMain.h"
#include "support/TemporaryDataFolder.h"
#include "support/Xdotool.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using TestSupport::centreOf;
using TestSupport::clickAt;
using TestSupport::evaluate;
using TestSupport::evaluateIn;
using TestSupport::findItem;
using TestSupport::screenshot;
using TestSupport::storedText;
using TestSupport::waitFor;
using TestSupport::xdotool;

namespace {

// Start-up makes the application object itself.
const TestSupport::QtTestSetup kSetup(TestSupport::noApplication());

const QString kTracker = QStringLiteral("OndrixTracker0000000000000002");
const QString kBase = QStringLiteral("OndrixBase0000000000000001");

QQuickItem* devicePage(QQuickWindow* window) {
    return findItem(window->contentItem(), QStringLiteral("mdnBrowser"));
}

QVariant onPage(QQuickWindow* window, const QString& expression) {
    return evaluateIn(devicePage(window), expression);
}

QQuickItem* item(const QVariant& value) {
    return qobject_cast<QQuickItem*>(value.value<QObject*>());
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
    return item(onPage(window, "(function() { for (var i = 0; i < propertyRows.count; ++i) {"
                               " var r = propertyRows.itemAt(i);"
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

// Selects a node by clicking its bar in the tree.
bool selectNode(QQuickWindow* window, const QString& uniqueNodeId) {
    QQuickItem* node = nullptr;
    if (!waitFor(
            [&] { return (node = findItem(devicePage(window), "treeNode:" + uniqueNodeId)) != nullptr; }))
        return false;
    if (!clickItem(findItem(node, QStringLiteral("nodeBar"))))
        return false;
    return waitFor([&] {
        return onPage(window, "mdnBrowserCpp.selectedNodeUniqueId").toString() == uniqueNodeId &&
               onPage(window, "mdnBrowserCpp.editEnabled").toBool() &&
               onPage(window, "propertyRows.count").toInt() > 0;
    });
}

// Types a new value into a property's value field and presses Return.
bool typeValue(QQuickWindow* window, const QString& name, const QString& value) {
    QQuickItem* found = row(window, name);
    if (!found || !clickItem(findItem(found, QStringLiteral("valueText"))))
        return false;
    return waitFor(
               [&] { return findItem(row(window, name), QStringLiteral("valueText"))->hasActiveFocus(); }) &&
           xdotool({"key", "ctrl+a"}) && xdotool({"type", value}) && xdotool({"key", "Return"});
}

// Opens the action menu and clicks one of its entries once it has unfolded.
bool chooseAction(QQuickWindow* window, const QString& action) {
    if (!clickItem(item(onPage(window, "menu.mainButton"))))
        return false;
    QQuickItem* entries = item(onPage(window, "menu.entries"));
    if (!entries || !waitFor([&] { return entries->scale() == 1.0; }))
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
    if (!label || !label->isEnabled())
        return false;
    return clickItem(label) && waitFor([&] { return !onPage(window, "menu.isOpened").toBool(); });
}

QQuickItem* firmwareDialog(QQuickWindow* window) {
    return item(onPage(window, "dialogLoader.item"));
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
    Ondrix::TestSupport::FakeUpdateServer server;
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
        ASSERT_TRUE(waitFor([&] { return currentTab(window) == 2 && devicePage(window) != nullptr; }));
        ASSERT_TRUE(selectNode(window, kTracker));
        EXPECT_EQ(onPage(window, "propertyRows.count").toInt(), 10);
        EXPECT_EQ(entry(window, "cfg/Channel"), "0:11");
        EXPECT_EQ(entry(window, "sys/HardwareName"), "0:OndrixTracker");
        ASSERT_TRUE(typeValue(window, "cfg/ReportRateHz", "500"));
        ASSERT_TRUE(waitFor([&] { return entry(window, "cfg/ReportRateHz") == "1:500"; }));
        screenshot(window, "device-1-tree-and-editor");

        // 2. An edit sent and read back from the device; an unsent one survives a node switch.
        ASSERT_TRUE(chooseAction(window, "Reload settings from device"));
        ASSERT_TRUE(waitFor([&] { return entry(window, "cfg/ReportRateHz") == "0:240"; }));
        ASSERT_TRUE(typeValue(window, "cfg/Channel", "42"));
        ASSERT_TRUE(waitFor([&] { return entry(window, "cfg/Channel") == "1:42"; }));
        ASSERT_TRUE(chooseAction(window, "Send settings to device"));
        ASSERT_TRUE(waitFor([&] { return entry(window, "cfg/Channel") == "0:42"; }));
        ASSERT_TRUE(chooseAction(window, "Reload settings from device"));
        ASSERT_TRUE(waitFor([&] { return entry(window, "cfg/Channel") == "0:42"; })) << "the device holds 42";

        ASSERT_TRUE(typeValue(window, "cfg/ReportRateHz", "120"));
        ASSERT_TRUE(waitFor([&] { return entry(window, "cfg/ReportRateHz") == "1:120"; }));
        ASSERT_TRUE(selectNode(window, kBase));
        EXPECT_EQ(fileText(dumpFile(kTracker, "cfg/ReportRateHz")), "120");
        EXPECT_EQ(fileText(dumpFile(kTracker, "cfg/Channel")), "42");
        EXPECT_EQ(entry(window, "cfg/Channel"), "0:11") << "the other node's own values";
        ASSERT_TRUE(selectNode(window, kTracker));
        ASSERT_TRUE(waitFor([&] { return entry(window, "cfg/ReportRateHz") == "1:120"; }));
        EXPECT_EQ(entry(window, "cfg/Channel"), "0:42");
        screenshot(window, "device-2-unsent-edit-kept");
        // Taken back: nothing is left unsent.
        ASSERT_TRUE(chooseAction(window, "Reload settings from device"));
        ASSERT_TRUE(waitFor([&] { return !onPage(window, "selectedNodeProperties.edited").toBool(); }));

        // 3. Five quick taps open the developers tab, where the fake server's entry is chosen.
        QQuickItem* tabBar = findItem(window->contentItem(), QStringLiteral("tabBar"));
        ASSERT_NE(tabBar, nullptr);
        ASSERT_TRUE(clickAt(tabBar->mapToGlobal(QPointF(20, tabBar->height() / 2)),
                            window->property("developersMenuPressCount").toInt()));
        ASSERT_TRUE(waitFor([&] { return currentTab(window) == 3; }));
        EXPECT_EQ(onPage(window, "mdnBrowserUpdateTimer.running").toBool(), false) << "hidden: not polled";
        EXPECT_EQ(onPage(window, "networkHeld").toBool(), false) << "hidden: the network is released";
        QQuickItem* combo = findItem(window->contentItem(), QStringLiteral("selectUpdateServerCombobox"));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->property("currentText").toString(), "update");
        ASSERT_TRUE(clickItem(combo));
        QQuickItem* choice = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (choice = item(evaluateIn(combo, "popup.contentItem.itemAtIndex(1)"))) != nullptr;
        }));
        ASSERT_TRUE(waitFor([&] { return evaluateIn(combo, "popup.opened").toBool(); }));
        ASSERT_TRUE(clickItem(choice));
        ASSERT_TRUE(waitFor([&] { return storedText("updateServer", ".default") == "update1"; }));
        ASSERT_TRUE(waitFor([&] { return !evaluateIn(combo, "popup.visible").toBool(); }));
        screenshot(window, "device-3-developers-page");

        // 4. With nothing unsent, "Reflash firmware" lists the versions and flashes the newer one.
        ASSERT_TRUE(clickItem(tabButton(window, 2)));
        ASSERT_TRUE(
            waitFor([&] { return currentTab(window) == 2 && onPage(window, "networkHeld").toBool(); }));
        ASSERT_TRUE(waitFor([&] { return onPage(window, "mdnBrowserCpp.editEnabled").toBool(); }));
        ASSERT_TRUE(chooseAction(window, "Reflash firmware"));
        QQuickItem* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (dialog = firmwareDialog(window)) != nullptr; }));
        EXPECT_EQ(onPage(window, "updateClientCpp.firmwareVersions").toStringList(),
                  (QStringList{"7.4.2", "7.5.0"}));
        EXPECT_EQ(onPage(window, "updateClientCpp.installedFirmwareId").toInt(), 0);
        EXPECT_EQ(onPage(window, "mdnBrowserUpdateTimer.running").toBool(), false)
            << "the dialog stops the polling";
        QQuickItem* newer = item(evaluateIn(inDialog(dialog, "firmwareList"), "itemAtIndex(1)"));
        ASSERT_TRUE(clickItem(newer));
        ASSERT_TRUE(
            waitFor([&] { return onPage(window, "updateClientCpp.selectedFirmwareId").toInt() == 1; }));
        ASSERT_TRUE(clickItem(inDialog(dialog, QStringLiteral("flashButton"))));
        // The progress bar, from the download through the flash to its end.
        std::vector<double> flashing;
        bool shotDuring = false;
        ASSERT_TRUE(waitFor([&] {
            const int state = onPage(window, "updateClientCpp.state").toInt();
            if (state == 2) {
                flashing.push_back(onPage(window, "updateClientCpp.progress").toDouble());
                if (!shotDuring && flashing.back() > 0) {
                    shotDuring = true;
                    screenshot(window, "device-4-flashing");
                }
            }
            return state == 3 || state == 4;
        }));
        EXPECT_EQ(onPage(window, "updateClientCpp.state").toInt(), 3)
            << onPage(window, "updateClientCpp.errorMessage").toString().toStdString();
        EXPECT_TRUE(shotDuring) << "the progress moved while flashing";
        EXPECT_TRUE(std::is_sorted(flashing.begin(), flashing.end()));
        EXPECT_EQ(onPage(window, "updateClientCpp.progress").toDouble(), 1.0) << "the bar ends full";

        // 5. The node is back with the new version, marked installed, and its setting restored.
        EXPECT_EQ(onPage(window, "updateClientCpp.installedFirmwareId").toInt(), 1);
        ASSERT_TRUE(waitFor([&] { return entry(window, "cfg/Channel") == "0:42"; }));
        EXPECT_EQ(entry(window, "sys/FirmwareVersion"), "0:7.5.0");
        EXPECT_EQ(onPage(window, "errorMessageDialogLoader.item"), QVariant::fromValue<QObject*>(nullptr))
            << "no error shown";
        screenshot(window, "device-5-updated");
        ASSERT_TRUE(clickItem(inDialog(dialog, QStringLiteral("backButton"))));
        ASSERT_TRUE(waitFor([&] { return onPage(window, "mdnBrowserUpdateTimer.running").toBool(); }));
        ASSERT_TRUE(chooseAction(window, "Reload settings from device"));
        ASSERT_TRUE(waitFor([&] { return entry(window, "sys/FirmwareVersion") == "0:7.5.0"; }));
        EXPECT_EQ(entry(window, "cfg/Channel"), "0:42") << "the device holds the restored value";

        // Back to the first tab: the network is released before the program ends.
        ASSERT_TRUE(clickItem(tabButton(window, 0)));
        ASSERT_TRUE(waitFor([&] { return !onPage(window, "networkHeld").toBool(); }));
    });
    server.stop();
}
