// A firmware update the way the program runs it: OndrixUpdateClient and OndrixDeviceUpdate loaded
// by path and called through the contract, the fake update server on loopback, and the simulated
// device behind a device network. Check for updates, download the image, write it, and see the
// device come back with the new version; and the failures a user would be told about.
#include "support/DeviceImageBuilder.h"
#include "support/FakeUpdateServer.h"
#include "support/LibraryModule.h"
#include "support/NetworkTestSupport.h"

#include "usb/Simulator/SimulatedFirmware.h"
#include <deviceupdate/DeviceUpdater.h>

#include <Ondrix/DeviceNetwork/TaskIds.h>
#include <Ondrix/DeviceUpdate/ILibrary.h>
#include <Ondrix/UpdateClient/ILibrary.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace Ondrix;
using namespace Ondrix::InterfaceContract;
using namespace Ondrix::DeviceNetwork::Testing;
using Ondrix::DeviceNetwork::INetwork;
using Ondrix::DeviceNetwork::NodeHandle;
using Ondrix::TestSupport::FakeUpdateServer;
using Ondrix::TestSupport::FakeUpdateServerConfig;

namespace {

using Clock = std::chrono::steady_clock;

ArrayIn<char> in(const std::string& text) {
    return toArrayIn(text);
}

// The strings a device reports about itself. Hardware name and version, firmware name and serial
// number are sent to the update server to choose images; imageVersion is what its version list is
// compared with.
struct Identity {
    std::string serialNumber, hardwareName, hardwareVersion, firmwareName, firmwareVersion, imageVersion;
};

// What a polled update session went through.
struct UpdateRun {
    // Stays Running when no session could be started, so a test that expects Done or Failed fails
    // then too.
    DeviceUpdate::DeviceUpdateState state = DeviceUpdate::DeviceUpdateState::Running;
    // One value for each poll that succeeded, the last one included; a poll that returns an error
    // adds none.
    std::vector<double> progress;
    int32_t code = S_OK_RESULT;
    std::string failure;
    Clock::duration time{};
};

class FirmwareUpdateTest : public NetworkFixture {
protected:
    void SetUp() override {
        // Fetched through the library's path, so the tests go through the same interface calls as
        // the program. The assertions are fatal because the tests call through these pointers, and
        // a fatal failure in SetUp keeps the test body from running.
        deviceUpdate =
            Ondrix::TestSupport::loadLibraryInterface<DeviceUpdate::ILibrary>(ONDRIX_DEVICE_UPDATE_LIBRARY);
        ASSERT_TRUE(deviceUpdate) << dlerror();
        updateClient =
            Ondrix::TestSupport::loadLibraryInterface<UpdateClient::ILibrary>(ONDRIX_UPDATE_CLIENT_LIBRARY);
        ASSERT_TRUE(updateClient) << dlerror();
    }

    // reset() leaves the server running, so a test with several cases calls server.start() again
    // on a running server, and only this ends it.
    void TearDown() override { server.stop(); }

    // The default simulated device (of the test vendor) and the server's default catalogue.
    void start(const Sim::BootloaderConfig& bootloader = {},
               FakeUpdateServerConfig config = FakeUpdateServerConfig::defaults()) {
        // The path identifies the device from here on: it finds the simulated object, whose
        // recorder the tests read, and later the node handle.
        path = attachDefaultDevice(bootloader);
        simulated = manager.device(path);
        // The program's network lists the application and the bootloader.
        network = makeNetwork({0, 1});
        net = network->asInterface<INetwork>();
        ASSERT_TRUE(waitForNodes(*network, 2));
        server.setConfig(config);
        server.start();
        // Drops the interface of the case before, so a failed call cannot leave the old one in
        // use.
        updateServer = {};
        ASSERT_EQ(updateClient->getUpdateServer(in(server.url()), updateServer.put()), S_OK_RESULT);
    }

    // Another device and network for the next case; the server stays.
    void reset() {
        // network and net refer to the same object, so both are cleared; releasing one alone would
        // keep the old network alive into the next case. The networks go before the devices are
        // detached.
        networks.clear();
        network = {};
        net = {};
        for (const std::string& attached : manager.paths())
            manager.detach(attached);
    }

    // The library takes one reference of the network per call.
    INetwork* handOver() { return InterfacePtr<INetwork>(net).detach(); }

    Identity identity(NodeHandle node) {
        InterfacePtr<DeviceUpdate::IDeviceInfo> info;
        EXPECT_EQ(deviceUpdate->getDeviceInfo(handOver(), node, info.put()), S_OK_RESULT);
        Identity id;
        // With no info object the fields stay empty, so the comparisons in the test fail instead
        // of the calls below going through a null pointer.
        if (!info)
            return id;
        EXPECT_EQ(info->getSerialNumber(stringOut(id.serialNumber)), S_OK_RESULT);
        EXPECT_EQ(info->getHardwareName(stringOut(id.hardwareName)), S_OK_RESULT);
        EXPECT_EQ(info->getHardwareVersion(stringOut(id.hardwareVersion)), S_OK_RESULT);
        EXPECT_EQ(info->getFirmwareName(stringOut(id.firmwareName)), S_OK_RESULT);
        EXPECT_EQ(info->getFirmwareVersion(stringOut(id.firmwareVersion)), S_OK_RESULT);
        EXPECT_EQ(info->getImageVersion(stringOut(id.imageVersion)), S_OK_RESULT);
        return id;
    }

    // Keeps the order the server gives, which matters because the tests take back() as the newest
    // version. An empty result stands for a failed call as well as for an empty list.
    std::vector<std::string> versionsFor(const Identity& id) {
        InterfacePtr<UpdateClient::IConstStringArray> list;
        EXPECT_EQ(updateServer->getDeviceImageVersionList(in(id.hardwareName), in(id.hardwareVersion),
                                                          in(id.firmwareName), in(id.serialNumber),
                                                          list.put()),
                  S_OK_RESULT);
        std::vector<std::string> versions;
        uint32_t count = 0;
        // The null check comes first, so size is not called on a list that was not handed out.
        if (!list || list->size(&count) != S_OK_RESULT)
            return versions;
        for (uint32_t i = 0; i < count; ++i) {
            std::string version;
            EXPECT_EQ(list->get(i, stringOut(version)), S_OK_RESULT);
            versions.push_back(version);
        }
        return versions;
    }

    // Builds the image of `version` for the device and downloads it.
    std::vector<uint8_t> download(const Identity& id, const std::string& version) {
        InterfacePtr<UpdateClient::IDeviceImageBuildSession> build;
        EXPECT_EQ(updateServer->beginDeviceImageBuild(in(id.hardwareName), in(id.hardwareVersion),
                                                      in(id.firmwareName), in(version), in(id.serialNumber),
                                                      build.put()),
                  S_OK_RESULT);
        std::vector<uint8_t> image;
        if (!build)
            return image;
        // Starts as InProgress so that the loop below polls at least once.
        UpdateClient::DeviceImageBuildStatus status{UpdateClient::DeviceImageBuildResult::InProgress, 0.0f};
        // Bounded to 20 polls without a pause: a build that does not finish leaves InProgress
        // behind and fails the check after the loop instead of hanging.
        for (int poll = 0; poll < 20 && status.result == UpdateClient::DeviceImageBuildResult::InProgress;
             ++poll) {
            std::string description;
            EXPECT_EQ(build->getStatus(stringOut(description), &status), S_OK_RESULT);
        }
        EXPECT_EQ(status.result, UpdateClient::DeviceImageBuildResult::Succeeded);
        EXPECT_EQ(build->getDeviceImage(vectorOut(image)), S_OK_RESULT);
        return image;
    }

    // Runs an update to its end, polling as the program's page does.
    UpdateRun update(const std::string& serial, const std::vector<uint8_t>& image) {
        UpdateRun run;
        InterfacePtr<DeviceUpdate::IDeviceUpdateSession> session;
        EXPECT_EQ(deviceUpdate->beginDeviceUpdate(handOver(), in(serial), toArrayIn(image), session.put()),
                  S_OK_RESULT);
        if (!session)
            return run;
        // The clock starts once the session exists, so the measured time covers the polling and
        // not the call that began the update.
        const auto begin = Clock::now();
        // There are two ways out: getStatus returns an error, or it reports a state other than
        // Running. The loop has no limit of its own, so how long it runs depends on the library.
        for (;;) {
            DeviceUpdate::DeviceUpdateStatus status{};
            run.code = session->getStatus(&status);
            if (run.code != S_OK_RESULT) {
                run.state = DeviceUpdate::DeviceUpdateState::Failed;
                try {
                    // checkResult turns the code and the session's error into an exception, whose
                    // message is the text that the failure tests compare. Without this step only
                    // the bare code would be known.
                    checkResult(session, run.code);
                } catch (const Exception& error) {
                    run.failure = error.message();
                }
                break;
            }
            run.state = status.state;
            // Recorded before the state is tested, so the value that comes with Done is in the
            // list as well.
            run.progress.push_back(status.progress);
            if (status.state != DeviceUpdate::DeviceUpdateState::Running)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        run.time = Clock::now() - begin;
        return run;
    }

    // The device's application node of the serial number, once it runs the property task again.
    NodeHandle applicationNode(const std::string& serial) {
        // 0 means that no node was found in time; callers check for it before they use the handle.
        NodeHandle found = 0;
        eventually(
            [&] {
                // The handles are read anew on each attempt, because the device leaves and
                // attaches again during an update and its node may not be listed yet.
                for (const NodeHandle node : network->deviceBox().handles()) {
                    InterfaceContract::Bool supported;
                    // The order of the conditions matters: identity() contains expectations, so
                    // calling it on a node without the property task could fail the test while the
                    // device is still in its bootloader.
                    if (net->nodeIsTaskSupported(node, &DeviceNetwork::PropertyManagerTaskId, &supported) ==
                            S_OK_RESULT &&
                        supported && identity(node).serialNumber == serial) {
                        found = node;
                        return true;
                    }
                }
                return false;
            },
            kHangGuard);
        return found;
    }

    std::string path;
    // Shared with the test, so the recorder and the product id can still be read after the manager
    // has let go of the device.
    std::shared_ptr<Sim::SimulatedDevice> simulated;
    InterfaceContract::InterfacedObjectRef<DeviceNetwork::Network> network;
    InterfacePtr<INetwork> net;
    FakeUpdateServer server;
    InterfacePtr<DeviceUpdate::ILibrary> deviceUpdate;
    InterfacePtr<UpdateClient::ILibrary> updateClient;
    // Members are destroyed in reverse order, so this interface is released before the library
    // interface it was obtained from.
    InterfacePtr<UpdateClient::IUpdateServer> updateServer;
};

} // namespace

TEST_F(FirmwareUpdateTest, CheckDownloadWriteAndTheDeviceComesBackWithTheNewVersion) {
    struct Case {
        const char* name;
        Sim::BootloaderConfig bootloader;
    };
    Sim::BootloaderConfig late;
    // The device stays attached for half a second after the switch command, so the update has to
    // wait for it to leave and not only for a bootloader to appear.
    late.leaveDelay = std::chrono::milliseconds(500);
    Sim::BootloaderConfig small;
    small.writePacketSize = 32;
    FakeUpdateServerConfig config = FakeUpdateServerConfig::defaults();
    // The order counts, as the files are expected to arrive as property writes in the same order.
    // The second value starts with a zero byte, so it gets through whole only if its length is
    // carried and not ended at the first zero.
    config.imageFiles = {{"cfg/Channel", {'1', '5'}}, {"cfg/Greeting.b", {0, 1, 2}}};
    for (const Case& c : {Case{"a device that leaves at once", {}}, Case{"a device that leaves late", late},
                          Case{"a bootloader of 32-byte packets", small}}) {
        SCOPED_TRACE(c.name);
        start(c.bootloader, config);
        const NodeHandle node = handleOf(*network, path, 1);
        const Identity before = identity(node);
        EXPECT_EQ(before.serialNumber, Sim::kDefaultSerials[0]);
        EXPECT_EQ(before.imageVersion, "7.4.2");

        // An update is offered when the server's newest version is not the one installed.
        const std::vector<std::string> versions = versionsFor(before);
        // Fatal, because the lines below call back() on this list, which must not be empty.
        ASSERT_EQ(versions, (std::vector<std::string>{"7.4.2", "7.5.0"}));
        EXPECT_NE(versions.back(), before.imageVersion);
        const std::vector<uint8_t> image = download(before, versions.back());
        ASSERT_FALSE(image.empty());

        const UpdateRun run = update(before.serialNumber, image);
        EXPECT_EQ(run.state, DeviceUpdate::DeviceUpdateState::Done) << run.failure;
        ASSERT_FALSE(run.progress.empty());
        EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end())) << "progress never falls";
        EXPECT_GE(run.progress.front(), 0.0);
        // Compared exactly: a finished update has to report 1.0 itself, not a value close to it.
        EXPECT_EQ(run.progress.back(), 1.0);

        const NodeHandle back = applicationNode(before.serialNumber);
        ASSERT_NE(back, 0u);
        // Read again through the node found after the reboot, so the versions come from the
        // restarted device and not from the first query.
        const Identity after = identity(back);
        EXPECT_EQ(after.firmwareVersion, "7.5.0");
        EXPECT_EQ(after.imageVersion, "7.5.0");
        EXPECT_EQ(after.hardwareName, before.hardwareName);
        EXPECT_EQ(versionsFor(after).back(), after.imageVersion) << "no update offered any more";

        // On the device: the switch, every packet of the image's firmware, the reboot into it,
        // the internal command and then the files as properties.
        const auto log = simulated->recorder().snapshot();
        const size_t packetSize = c.bootloader.writePacketSize;
        const size_t firmwareSize = 9 + 5 + config.firmwarePayloadBytes + 4;
        // Division rounded up: with 32-byte packets, 64 bytes need 2 packets, and 65 need (65 +
        // 31) / 32 = 3.
        const size_t packets = (firmwareSize + packetSize - 1) / packetSize;
        ASSERT_EQ(log.firmwarePackets.size(), packets);
        Sim::Bytes sent;
        for (const Sim::Bytes& packet : log.firmwarePackets) {
            // The last packet has the full size too, so the joined bytes can be longer than the
            // firmware, and checkFirmware is given that longer buffer.
            EXPECT_EQ(packet.size(), packetSize);
            sent.insert(sent.end(), packet.begin(), packet.end());
        }
        EXPECT_EQ(Sim::checkFirmware(sent.data(), sent.size()).version, "7.5.0");
        std::vector<std::string> expected = {"switch 1", "left", "attached 1"};
        // Inserts one entry for each packet, so a lost or repeated packet shows up in the timeline
        // as well as in the count.
        expected.insert(expected.end(), packets, "firmware packet");
        expected.insert(expected.end(), {"firmware accepted 7.5.0", "left", "attached 0", "command 1 0",
                                         "property 1 cfg/Channel", "property 1 cfg/Greeting.b"});
        // The whole list is compared, so an extra event or a changed order fails. Properties come
        // after "attached 0", which means they are written to the restarted application and not to
        // the bootloader.
        EXPECT_EQ(log.timeline, expected);
        EXPECT_EQ(log.propertyWrites.back().value, (Sim::Bytes{0, 1, 2}));
        reset();
    }
}

TEST_F(FirmwareUpdateTest, FailuresAreReportedWithTheirTexts) {
    struct Case {
        const char* name;
        // Faults are set in the simulated bootloader before it is attached, while corruptCrc
        // changes the downloaded image on the test's side; both lead to the same text and the same
        // last event.
        Sim::BootloaderFaults faults;
        bool corruptCrc;
        const char* failure;
        const char* lastEvent;
    };
    const std::vector<Case> cases = {
        {"the device refuses the firmware",
         {true, false, false},
         false,
         "Can't write firmware",
         "firmware rejected"},
        {"a firmware whose CRC does not match", {}, true, "Can't write firmware", "firmware rejected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim::BootloaderConfig bootloader;
        bootloader.faults = c.faults;
        start(bootloader);
        const Identity id = identity(handleOf(*network, path, 1));
        std::vector<uint8_t> image = download(id, "7.5.0");
        // Fatal, because the next step writes to a fixed position in the image.
        ASSERT_FALSE(image.empty());
        // The index adds up to 40. XOR with 0xFF inverts all eight bits, so the byte differs
        // whatever it held, while the image keeps its length and its stored CRC.
        if (c.corruptCrc) {
            // The firmware is the image's first inner record; one payload byte changed.
            image[16 + 9 + 5 + 10] ^= 0xFF;
        }
        const UpdateRun run = update(id.serialNumber, image);
        EXPECT_EQ(run.state, DeviceUpdate::DeviceUpdateState::Failed);
        // The code is the general failure, so the text checked next is what tells one cause from
        // another.
        EXPECT_EQ(run.code, E_FAIL_RESULT);
        EXPECT_EQ(run.failure, c.failure);
        // The rejection has to be the last event: no reboot, command or property write may follow
        // a firmware that was refused.
        EXPECT_EQ(simulated->recorder().snapshot().timeline.back(), c.lastEvent);
        EXPECT_EQ(simulated->productId(), 1) << "left in its bootloader";
        reset();
    }
}

TEST_F(FirmwareUpdateTest, ADeviceThatNeverComesBackFailsWithinTheRebootBound) {
    Sim::BootloaderConfig bootloader;
    // The device accepts the switch and leaves, but does not attach again, so the update is left
    // waiting for a bootloader node.
    bootloader.neverBack = true;
    start(bootloader);
    const Identity id = identity(handleOf(*network, path, 1));
    const UpdateRun run = update(id.serialNumber, download(id, "7.5.0"));
    EXPECT_EQ(run.state, DeviceUpdate::DeviceUpdateState::Failed);
    EXPECT_EQ(run.failure, "Bootloader mode node handle is null");
    // The library gives up once its reboot bound has passed; what lies beyond that bound is the
    // hang guard alone.
    EXPECT_LT(run.time, DeviceUpdate::DeviceUpdateLimits::kDefaultRebootWait + kHangGuard);
    // No path is listed any more, which shows that the device did leave and that the failure is
    // not a refused switch.
    EXPECT_TRUE(manager.paths().empty());
}

TEST_F(FirmwareUpdateTest, EarlyFailuresLeaveTheDeviceRunningItsApplication) {
    // Started once for all cases: each is expected to fail before it touches the device, so none
    // needs a fresh one.
    start();
    const Identity id = identity(handleOf(*network, path, 1));
    // A complete, valid image, used only with the unknown serial number, so that the serial is the
    // one thing wrong in that case.
    const std::vector<uint8_t> image = download(id, "7.5.0");
    // Well-formed firmware with 40 payload bytes of value 7; it lets the case with the bad file
    // name get past the check for a missing firmware.
    const Ondrix::TestSupport::Bytes firmware =
        Sim::buildFirmware("7.5.0", Ondrix::TestSupport::Bytes(40, 7));
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        std::string serial;
        const char* failure;
    };
    // An image without a firmware record and one whose record is empty have to give the same text.
    // The key of 33 characters has to be refused before the switch, although the files are written
    // only after the firmware.
    const std::vector<Case> cases = {
        {"not a device image",
         {1, 2, 3},
         id.serialNumber,
         "Failed to read TLV header: Note enough memory in buffer"},
        {"no firmware", Ondrix::TestSupport::buildDeviceImage(std::nullopt, {{"cfg/A", {1}}}),
         id.serialNumber, "No device firmware image"},
        {"a firmware of no bytes", Ondrix::TestSupport::buildDeviceImage(Ondrix::TestSupport::Bytes{}),
         id.serialNumber, "No device firmware image"},
        {"a file name that is no property key",
         Ondrix::TestSupport::buildDeviceImage(firmware, {{std::string(33, 'k'), {1}}}), id.serialNumber,
         "Key length is not valid"},
        {"an unknown serial number", image, "00000000000000FF", "Node handle is null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UpdateRun run = update(c.serial, c.image);
        EXPECT_EQ(run.state, DeviceUpdate::DeviceUpdateState::Failed);
        EXPECT_EQ(run.failure, c.failure);
    }
    // Checked after the loop, so it covers all the cases together. A successful update records
    // "switch 1" first, so an empty timeline means that not even that command was sent.
    EXPECT_TRUE(simulated->recorder().snapshot().timeline.empty()) << "never switched";
    // Product id 0 is the application and 1 the bootloader.
    EXPECT_EQ(simulated->productId(), 0);
}
