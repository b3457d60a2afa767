// After a firmware update that failed, the browser over the simulated device lets the user select
// the node again and update it again, as soon as the device update library can reach it: whether
// the device was left in its bootloader (which may still be busy with the write the update gave
// up on) or still runs its application. The browser follows the network meanwhile, as the page
// does while it is shown.
#include "DeviceToolsTestSupport.h"
#include "SimulatedDeviceSupport.h"
#include "support/FakeUpdateServer.h"
#include "support/HangGuard.h"

#include "devicetools/MdnBrowserModel.h"
#include "shell/LibraryWrappers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace DeviceToolsTest;
using Ondrix::TestSupport::FakeUpdateServer;
using Ondrix::TestSupport::FakeUpdateServerConfig;
using OndrixService::MdnBrowserModel;
namespace Sim = OndrixUsbLibrary::Simulator;

const std::string kTrackerSerial = Sim::kDefaultSerials[1];

enum class Outcome { Done, Failed, HangGuard };

class FailedFlashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The device and the browser's filter read the same setting.
        ::setenv("ONDRIX_USB_VENDOR_ID", "1234", 1);
    }
    void TearDown() override {
        for (const std::string& attached : simulator().paths())
            simulator().detach(attached);
        ::unsetenv("ONDRIX_USB_VENDOR_ID");
    }

    // Runs an update of the tracker to its end. The browser looks at the network whenever a node
    // runs a task (the library's identity reads, the switch, the firmware write), as the page's
    // poll can: a tree built then meets a node that cannot tell its identity yet.
    Outcome update(MdnBrowserModel& browser, const std::vector<uint8_t>& image) {
        auto session = DU::beginDeviceUpdate(browser.libraries().deviceUpdate(), browser.network(),
                                             kTrackerSerial, image);
        const auto deadline = std::chrono::steady_clock::now() + TestSupport::kHangGuard;
        while (std::chrono::steady_clock::now() < deadline) {
            try {
                if (DU::getStatus(session).state == DU::DeviceUpdateState::Done)
                    return Outcome::Done;
            } catch (const Exception&) {
                // A failed session reports its failure at every look.
                return Outcome::Failed;
            }
            if (anyNodeBusy(browser))
                browser.refreshDevicesTree(false);
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return Outcome::HangGuard;
    }

    static bool anyNodeBusy(const MdnBrowserModel& browser) {
        try {
            for (const uint32_t node : DN::getNodes(browser.network()))
                if (DN::nodeGetStatus(browser.network(), node) == DN::NodeStatus::TaskRunning)
                    return true;
        } catch (const Exception&) {
            // A node that left meanwhile.
        }
        return false;
    }

    // Clicks on the tracker, as the user does, until it is usable and tells the image version the
    // firmware dialog then reads; what it last told otherwise.
    std::string selectTrackerAgain(MdnBrowserModel& browser, const std::string& imageVersion) {
        std::string told = "never usable";
        poll(browser, [&] {
            browser.setSelectedNodeUniqueId(QString::fromUtf8(kTrackerId));
            if (!browser.editEnabled())
                return false;
            const auto info = DU::getDeviceInfo(browser.libraries().deviceUpdate(), browser.network(),
                                                browser.selectedNodeHandle());
            told = info ? DU::getSerialNumber(info) + " " + DU::getImageVersion(info) : "no identity";
            return told == kTrackerSerial + " " + imageVersion;
        });
        return told;
    }
};

TEST_F(FailedFlashTest, TheNodeCanBeSelectedAndUpdatedAgainAtOnce) {
    FakeUpdateServer good;
    FakeUpdateServerConfig refusedFiles = FakeUpdateServerConfig::defaults();
    // A file that can be no property: the library refuses the image before the device is touched.
    refusedFiles.imageFiles.push_back({std::string(40, 'k'), Ondrix::TestSupport::Bytes{1}});
    FakeUpdateServer refusing(refusedFiles);

    struct Case {
        const char* name;
        Sim::BootloaderFaults faults;
        const FakeUpdateServer& server;
        uint16_t productIdAfter;
    };
    const Case cases[] = {
        // The node is busy with the write the library gave up on when the tree is read.
        {"the bootloader goes silent", {false, true, false}, good, 1},
        {"the bootloader refuses the firmware", {true, false, false}, good, 1},
        {"the image is refused before the device is touched", {}, refusing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim::DeviceConfig config = Sim::defaultDeviceConfig();
        config.bootloader.faults = c.faults;
        const auto device = simulator().device(simulator().attach(config));
        ASSERT_TRUE(device);
        MdnBrowserModel browser(simulatorLibraries());
        ASSERT_NO_FATAL_FAILURE(buildTreeAndSelectTracker(browser));

        ASSERT_EQ(update(browser, c.server.imageFor("7.5.0")), Outcome::Failed);
        EXPECT_EQ(device->productId(), c.productIdAfter);
        // A bootloader tells the identity of the node it stands for.
        EXPECT_EQ(selectTrackerAgain(browser, "7.4.2"), "0000000000000002 7.4.2") << treeOf(browser);

        // Mended meanwhile, the device takes the next update. The library's own searches have
        // bounds of their own, which a loaded machine can outlast: it may take another try.
        device->setBootloader({});
        Outcome again = Outcome::Failed;
        for (int attempt = 0; attempt < 3 && again == Outcome::Failed; ++attempt)
            again = update(browser, good.imageFor("7.5.0"));
        ASSERT_EQ(again, Outcome::Done);
        EXPECT_EQ(selectTrackerAgain(browser, "7.5.0"), "0000000000000002 7.5.0") << treeOf(browser);
        for (const std::string& attached : simulator().paths())
            simulator().detach(attached);
    }
}

} // namespace
