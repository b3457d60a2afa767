// The browser and the property editor through the real libraries with the simulated device: the
// device network's code over the simulator (so a test can unplug the device) and OndrixDeviceUpdate
// bound by the program's binding; and once with both libraries bound the program's way.
#include "DeviceToolsTestSupport.h"
#include "SimulatedDeviceSupport.h"

#include "devicetools/MdnBrowserModel.h"
#include "devicetools/MdnNodeProperties.h"
#include "shell/LibraryBindings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

using namespace DeviceToolsTest;
using OndrixService::DeviceLibraries;
using OndrixService::MdnBrowserModel;
using OndrixService::MdnEditableProperty;
using OndrixService::MdnNodeProperties;
namespace Sim = OndrixUsbLibrary::Simulator;
using Strings = std::vector<std::string>;

class SimulatedDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The device and the browser's filter read the same setting.
        ::setenv("ONDRIX_USB_VENDOR_ID", "1234", 1);
        path = simulator().attach(Sim::defaultDeviceConfig());
    }
    void TearDown() override {
        for (const std::string& attached : simulator().paths())
            simulator().detach(attached);
        ::unsetenv("ONDRIX_USB_VENDOR_ID");
    }

    // The browser with its tree built and the tracker selected, the editor following it.
    void selectTracker() {
        editor.setMdnBrowser(&browser);
        ASSERT_NO_FATAL_FAILURE(buildTreeAndSelectTracker(browser));
        ASSERT_TRUE(editor.consistent());
    }
    // The property task of the last call has ended once the node is idle again.
    void waitUntilIdle() {
        ASSERT_TRUE(poll(browser, [&] {
            browser.refreshSelectedNodeHandle();
            return browser.editEnabled();
        }));
    }
    MdnEditableProperty* entry(const char* name) { return entryNamed(editor, name); }
    std::map<std::string, std::string> onDevice() {
        std::map<std::string, std::string> values;
        for (const auto& [key, value] : simulator().device(path)->properties(kTrackerAddress))
            values[key] = std::string(value.begin(), value.end());
        return values;
    }

    std::string path;
    MdnBrowserModel browser{simulatorLibraries()};
    MdnNodeProperties editor;
};

TEST_F(SimulatedDeviceTest, TreeShowsTheConfiguredNodesByHardwareName) {
    selectTracker();
    EXPECT_EQ(browser.deviceTree()->childNodes().first()->uniqueNodeId(), QString::fromUtf8(kBaseId));
    EXPECT_NE(browser.selectedNodeHandle(), 0u);
}

TEST_F(SimulatedDeviceTest, AnEditedPropertySentIsOnTheDevice) {
    selectTracker();
    entry("cfg/Channel")->setValue(QStringLiteral("15"));
    entry("cfg/ReportRateHz")->remove();
    editor.addEmptyProperty();
    MdnEditableProperty* added = editor.properties().last();
    added->setName(QStringLiteral("host/Note"));
    added->setValue(QStringLiteral("hello"));
    ASSERT_TRUE(editor.consistent());

    EXPECT_EQ(editor.sendToDevice(), QString());
    const auto values = onDevice();
    EXPECT_EQ(values.at("cfg/Channel"), "15");
    EXPECT_EQ(values.at("host/Note"), "hello");
    EXPECT_EQ(values.count("cfg/ReportRateHz"), 0u);

    waitUntilIdle();
    editor.reloadFromDevice();
    EXPECT_EQ(editor.getPropertyValue(QStringLiteral("cfg/Channel")), QStringLiteral("15"));
    EXPECT_EQ(editor.getPropertyValue(QStringLiteral("host/Note")), QStringLiteral("hello"));
    EXPECT_EQ(editor.getPropertyValue(QStringLiteral("cfg/ReportRateHz")), QString());
}

TEST_F(SimulatedDeviceTest, BinaryValuesWithZeroBytesArriveWholeAndReloadWhole) {
    selectTracker();
    // What a restore after a firmware update gives: the dump, with a binary value the new
    // firmware changed and one it lacks.
    const QByteArray changed("\0\x07\0", 3);
    const QByteArray missing("\x01\0\0\x02\0", 5);
    QVariantMap dump = editor.getHostProperties();
    ASSERT_EQ(dump.value(QStringLiteral("cfg/LedOff.b")).toByteArray(), QByteArray("\0", 1));
    dump.insert(QStringLiteral("cfg/LedOff.b"), changed);
    dump.insert(QStringLiteral("cfg/Calibration.b"), missing);
    editor.setHostProperties(dump);

    EXPECT_EQ(editor.sendToDevice(), QString());
    const auto values = onDevice();
    EXPECT_EQ(values.at("cfg/LedOff.b"), changed.toStdString());
    EXPECT_EQ(values.at("cfg/Calibration.b"), missing.toStdString());

    waitUntilIdle();
    editor.reloadFromDevice();
    EXPECT_EQ(*entry("cfg/LedOff.b")->hostValue(), changed);
    EXPECT_EQ(*entry("cfg/Calibration.b")->hostValue(), missing);
    EXPECT_EQ(editor.getHostProperties(), dump);
}

TEST_F(SimulatedDeviceTest, SelectionLostWhenUnpluggedAndFoundWhenPluggedIn) {
    selectTracker();
    SignalLog seen;
    seen.watchWithText(&editor, &MdnNodeProperties::beforeSwitchNode, "before");
    seen.watchWithText(&editor, &MdnNodeProperties::afterSwitchNode, "after");

    simulator().detach(path);
    ASSERT_TRUE(poll(browser, [&] { return browser.deviceTree()->childNodes().isEmpty(); }))
        << treeOf(browser);
    EXPECT_EQ(browser.selectedNodeHandle(), 0u);
    EXPECT_FALSE(browser.editEnabled());
    EXPECT_TRUE(editor.properties().isEmpty());

    path = simulator().attach(Sim::defaultDeviceConfig());
    ASSERT_TRUE(poll(browser, [&] { return browser.editEnabled(); })) << treeOf(browser);
    EXPECT_EQ(treeOf(browser), kDefaultTree);
    EXPECT_EQ(browser.selectedNodeUniqueId(), QString::fromUtf8(kTrackerId));
    EXPECT_EQ(editor.getPropertyValue(QStringLiteral("sys/HardwareName")), QStringLiteral("OndrixTracker"));
    EXPECT_EQ(seen.take(),
              (Strings{std::string("before:") + kTrackerId, std::string("after:") + kTrackerId}));
}

// The program's own bindings: OndrixDeviceNetwork, with its simulator over the default device,
// and OndrixDeviceUpdate, both from the folder of the libraries.
TEST(DeviceToolsThroughTheBindings, TreeShowsTheDefaultSimulatedDevice) {
    ::setenv("ONDRIX_USB_BACKEND", "simulator", 1);
    ::setenv("ONDRIX_USB_VENDOR_ID", "1234", 1);
    ::unsetenv("ONDRIX_SIMULATOR_CONFIG");
    {
        MdnBrowserModel browser;
        browser.reloadNetwork();
        ASSERT_TRUE(browser.network())
            << "OndrixDeviceNetwork from " << QCoreApplication::applicationDirPath().toStdString();
        browser.refreshDevicesTree(true);
        EXPECT_TRUE(poll(browser, [&] { return treeOf(browser) == kDefaultTree; })) << treeOf(browser);
    }
    OndrixService::releaseLibraryBindings();
    ::unsetenv("ONDRIX_USB_BACKEND");
    ::unsetenv("ONDRIX_USB_VENDOR_ID");
}

} // namespace
