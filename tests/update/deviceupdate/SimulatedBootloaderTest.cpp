// The simulated device's bootloader as the host's updater meets it over a real network: the switch
// re-attaches the device under a new path and product id, the bootloader tells the application's
// identity through the older generation's tasks and runs the write task, and accepted firmware
// brings the application back with the new version and its settings as configured.
#include "support/NetworkTestSupport.h"

#include "usb/Simulator/SimulatedFirmware.h"
#include <deviceupdate/DeviceInfo.h>
#include <deviceupdate/DeviceUpdater.h>
#include <deviceupdate/SmartDeviceId.h>

#include <Ondrix/DeviceNetwork/IPropertyCotask.h>
#include <Ondrix/DeviceNetwork/TaskIds.h>
#include <Ondrix/DeviceUpdate/TaskIds.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace Ondrix;
using namespace Ondrix::DeviceNetwork;
using namespace Ondrix::DeviceNetwork::Testing;
using namespace Ondrix::DeviceUpdate;
using InterfaceContract::InterfacePtr;
using InterfaceContract::stringOut;
using InterfaceContract::toArrayIn;

namespace {

using Clock = std::chrono::steady_clock;
const std::string kSerial = Sim::kDefaultSerials[0];

class SimulatedBootloaderTest : public NetworkFixture {
protected:
    static DeviceUpdateLimits limits() {
        DeviceUpdateLimits l;
        l.searchTime = std::chrono::milliseconds(200);
        l.searchPause = std::chrono::milliseconds(20);
        // The device comes back and answers in every test but one, which sets its own bound: these
        // waits are for states, bounded by the hang guard alone.
        l.rebootWait = kHangGuard;
        l.packetAnswer = kHangGuard;
        l.finalAnswer = kHangGuard;
        return l;
    }

    // The default device, of the test vendor, on a network that lists the application and the
    // bootloader; answers the root node's handle.
    NodeHandle start(const Sim::BootloaderConfig& bootloader = {}) {
        path = attachDefaultDevice(bootloader);
        device = manager.device(path);
        network = makeNetwork({0, 1});
        net = network->asInterface<INetwork>();
        reader = std::make_unique<SmartDeviceId>(net, limits().identity);
        updater = std::make_unique<DeviceUpdater>(net, limits());
        EXPECT_TRUE(waitForNodes(*network, 2));
        return handleOf(*network, path, 1);
    }

    // Lets go of the device and of the network with everything that holds it (the members, not
    // the fixture's list alone), then takes the device off the bus: a network still held when the
    // next device comes would open that device too, and the two would take it from each other.
    void stop() {
        updater.reset();
        reader.reset();
        net = {};
        network = {};
        device.reset();
        networks.clear();
        for (const std::string& attached : manager.paths())
            manager.detach(attached);
    }

    bool supports(NodeHandle node, const TaskId& task) {
        InterfaceContract::Bool supported;
        EXPECT_EQ(net->nodeIsTaskSupported(node, &task, &supported), InterfaceContract::S_OK_RESULT);
        return static_cast<bool>(supported);
    }

    std::string property(NodeHandle node, const std::string& key) {
        std::string value;
        EXPECT_EQ(net->nodeGetStringProperty(node, toArrayIn(key), stringOut(value)),
                  InterfaceContract::S_OK_RESULT)
            << key;
        return value;
    }

    std::vector<std::string> timeline() { return device->recorder().snapshot().timeline; }

    std::string path;
    std::shared_ptr<Sim::SimulatedDevice> device;
    InterfaceContract::InterfacedObjectRef<Network> network;
    InterfacePtr<INetwork> net;
    std::unique_ptr<SmartDeviceId> reader;
    std::unique_ptr<DeviceUpdater> updater;
};

} // namespace

TEST_F(SimulatedBootloaderTest, TheSwitchBringsTheBootloaderUnderANewPathWithTheApplicationsIdentity) {
    for (const uint8_t packetSize : {128, 32}) {
        SCOPED_TRACE(packetSize);
        Sim::BootloaderConfig bootloader;
        bootloader.writePacketSize = packetSize;
        const NodeHandle application = start(bootloader);
        ASSERT_NE(application, 0u);
        EXPECT_EQ(readDeviceIdentity(*reader, application).serialNumber, kSerial);

        const NodeHandle node = updater->switchToBootloader(*reader, application);
        ASSERT_NE(node, 0u);
        EXPECT_NE(node, application);
        const std::vector<std::string> paths = manager.paths();
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_NE(paths.front(), path);
        EXPECT_EQ(device->productId(), 1);
        EXPECT_EQ(supports(node, FirmwareWrite128TaskId), packetSize == 128);
        EXPECT_EQ(supports(node, FirmwareWrite32TaskId), packetSize == 32);
        EXPECT_FALSE(supports(node, PropertyManagerTaskId));
        EXPECT_FALSE(supports(node, BootloaderSwitchTaskId));

        const DeviceIdentity identity = readDeviceIdentity(*reader, node);
        EXPECT_EQ(identity.serialNumber, kSerial);
        EXPECT_EQ(identity.hardwareName, "OndrixBase");
        EXPECT_EQ(identity.hardwareVersion, "2.1");
        EXPECT_EQ(identity.firmwareName, "OndrixTrackerFw");
        EXPECT_EQ(identity.firmwareVersion, "7.4.2");
        const std::vector<std::string> seen = timeline();
        ASSERT_GE(seen.size(), 3u);
        EXPECT_EQ((std::vector<std::string>(seen.begin(), seen.begin() + 3)),
                  (std::vector<std::string>{"switch 1", "left", "attached 1"}));
        // By this round's network alone: another one would take the device from it.
        EXPECT_EQ(log.countContaining("Added device " + path), 1u);
        stop();
    }
}

TEST_F(SimulatedBootloaderTest, AcceptedFirmwareBringsTheApplicationBackWithTheNewVersion) {
    const NodeHandle application = start();
    ASSERT_NE(application, 0u);
    {
        InterfacePtr<IPropertyCotask> task;
        ASSERT_EQ(net->nodeStartPropertyTask(application, task.put()), InterfaceContract::S_OK_RESULT);
        ASSERT_EQ(task->setStringProperty(toArrayIn(std::string("cfg/Name")), toArrayIn(std::string("Mine"))),
                  InterfaceContract::S_OK_RESULT);
    }
    const NodeHandle node = updater->switchToBootloader(*reader, application);
    ASSERT_NE(node, 0u);
    const Sim::Bytes firmware = Sim::buildFirmware("7.5.0", Sim::Bytes(500, 0x5A));
    EXPECT_EQ(updater->writeFirmware(node, firmware, {}), kFirmwareWritten);

    const NodeHandle back =
        updater->findNodeBySerialNumber(*reader, kSerial, limits().rebootWait, {PropertyManagerTaskId});
    ASSERT_NE(back, 0u);
    EXPECT_EQ(device->productId(), 0);
    EXPECT_EQ(property(back, "sys/FirmwareVersion"), "7.5.0");
    EXPECT_EQ(property(back, "sys/ImageVersion"), "7.5.0");
    EXPECT_EQ(property(back, "cfg/Name"), "OndrixBase " + kSerial) << "settings as configured";
    EXPECT_EQ(property(back, "sys/HardwareSerialNumber"), kSerial);
    // The other node runs the firmware it ran.
    ASSERT_TRUE(waitForNodes(*network, 2));
    const NodeHandle child = handleOf(*network, manager.paths().front(), 2);
    EXPECT_EQ(property(child, "sys/FirmwareVersion"), "7.4.2");

    const auto log = device->recorder().snapshot();
    const size_t packets = (firmware.size() + 127) / 128;
    EXPECT_EQ(log.firmwarePackets.size(), packets);
    std::vector<std::string> expected = {"switch 1", "left", "attached 1"};
    expected.insert(expected.end(), packets, "firmware packet");
    expected.insert(expected.end(), {"firmware accepted 7.5.0", "left", "attached 0"});
    std::vector<std::string> seen = log.timeline;
    seen.erase(std::remove_if(seen.begin(), seen.end(),
                              [](const std::string& line) { return line.rfind("property", 0) == 0; }),
               seen.end());
    EXPECT_EQ(seen, expected);
}

TEST_F(SimulatedBootloaderTest, RejectedFirmwareLeavesTheDeviceInItsBootloaderWhereTheNextSwitchFindsIt) {
    Sim::BootloaderConfig bootloader;
    bootloader.faults.rejectFirmware = true;
    const NodeHandle application = start(bootloader);
    ASSERT_NE(application, 0u);
    const NodeHandle node = updater->switchToBootloader(*reader, application);
    ASSERT_NE(node, 0u);
    EXPECT_EQ(updater->writeFirmware(node, Sim::buildFirmware("7.5.0", {1, 2, 3}), {}),
              Sim::kFirmwareRejected);
    EXPECT_EQ(device->productId(), 1);
    // Not switched again (it has no switch task): the search finds the same bootloader.
    EXPECT_EQ(updater->switchToBootloader(*reader, node), node);
    EXPECT_EQ(timeline().back(), "firmware rejected");
}

TEST_F(SimulatedBootloaderTest, ADeviceLeavingLateIsFoundAsItsBootloaderNotAsTheOldNode) {
    Sim::BootloaderConfig bootloader;
    bootloader.leaveDelay = std::chrono::milliseconds(600);
    const NodeHandle application = start(bootloader);
    ASSERT_NE(application, 0u);
    const NodeHandle node = updater->switchToBootloader(*reader, application);
    ASSERT_NE(node, 0u);
    EXPECT_NE(node, application);
    EXPECT_TRUE(supports(node, FirmwareWrite128TaskId));
    EXPECT_EQ(device->productId(), 1);
}

TEST_F(SimulatedBootloaderTest, ADeviceThatNeverComesBackEndsTheSwitchWithinTheBound) {
    Sim::BootloaderConfig bootloader;
    bootloader.neverBack = true;
    const NodeHandle application = start(bootloader);
    ASSERT_NE(application, 0u);
    DeviceUpdateLimits shortWait = limits();
    shortWait.rebootWait = std::chrono::milliseconds(1000);
    DeviceUpdater updater(net, shortWait);
    const auto begin = Clock::now();
    EXPECT_EQ(updater.switchToBootloader(*reader, application), 0u);
    // The bound plus the last search; beyond the bound, the hang guard alone.
    EXPECT_LT(Clock::now() - begin, shortWait.rebootWait + kHangGuard);
    EXPECT_TRUE(manager.paths().empty());
    EXPECT_EQ(timeline(), (std::vector<std::string>{"switch 1", "left"}));
}

// Each reboot takes the device off the bus, and with it the manager's reference; the network drops
// its handle as it sees the device gone, and the switch task's connection ends as the device
// leaves. Whatever the order of these, the device comes back every time, and nothing of it is
// freed twice (this is run under both sanitizers). The leave delay varies the order.
TEST_F(SimulatedBootloaderTest, EverySwitchAndReturnComesBack) {
    const NodeHandle first = start();
    ASSERT_NE(first, 0u);
    // Only the manager and the network hold the device, as in the program.
    device.reset();
    // The searches poll for a device that comes back within milliseconds here.
    DeviceUpdateLimits quick = limits();
    quick.searchPause = std::chrono::milliseconds(2);
    DeviceUpdater updater(net, quick);
    const Sim::Bytes firmware = Sim::buildFirmware("7.5.0", Sim::Bytes(8, 0x5A));
    const std::chrono::milliseconds leaveDelays[] = {
        std::chrono::milliseconds(0), std::chrono::milliseconds(1), std::chrono::milliseconds(3),
        std::chrono::milliseconds(7)};
    NodeHandle application = first;
    for (int cycle = 0; cycle < 200; ++cycle) {
        SCOPED_TRACE(cycle);
        const std::vector<std::string> paths = manager.paths();
        ASSERT_EQ(paths.size(), 1u);
        Sim::BootloaderConfig bootloader;
        bootloader.leaveDelay = leaveDelays[cycle % 4];
        manager.device(paths.front())->setBootloader(bootloader);
        const NodeHandle node = updater.switchToBootloader(*reader, application);
        ASSERT_NE(node, 0u) << "the device did not come back from the switch";
        ASSERT_EQ(updater.writeFirmware(node, firmware, {}), kFirmwareWritten);
        application =
            updater.findNodeBySerialNumber(*reader, kSerial, quick.rebootWait, {PropertyManagerTaskId});
        ASSERT_NE(application, 0u) << "the device did not come back from the write";
    }
}
