// A device's transmitter and its physical device against the simulated device: the start of
// stream in both directions, refused interface tables, unplugging and re-plugging, failures that
// drop and reopen the device, and a teardown on the device's own thread.

#include "support/NetworkTestSupport.h"
#include "transport/PhysicalDevice.h"
#include "transport/SnifferSlot.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace Ondrix;
using namespace Ondrix::DeviceNetwork;
using namespace Ondrix::DeviceNetwork::Testing;

namespace {

// Adds nothing to the shared fixture. The tests plug simulated devices into its manager, read what
// the host reported from its log, and empty its networks list between cases.
class TransmitterTest : public NetworkFixture {};

} // namespace

TEST_F(TransmitterTest, StartOfStreamInBothDirections) {
    auto config = simDevice({simNode(3)});
    config.faults.bytesBeforeSync = true;
    const std::string path = manager.attach(config);
    auto network = makeNetwork();
    ASSERT_TRUE(waitForNodes(*network, 1));
    // The device sent a whole Connect of address 99 before its start of stream: never parsed.
    EXPECT_EQ(log.countContaining("New Node"), 1u);
    EXPECT_EQ(network->deviceBox().nodeCount(), 1u);
    // Taken after the node has shown up, so the transfers that opened the link are already
    // recorded and front() below is the first of them.
    const auto sent = manager.device(path)->recorder().snapshot().hostTransfers;
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent.front().empty()) << "the first write is a zero-length transfer";
}

// Each case spoils one count in an otherwise accepted interface table, so the logged line can name
// only that count.
TEST_F(TransmitterTest, RefusedInterfaceTables) {
    struct Case {
        const char* what;
        std::function<void(std::vector<OndrixUsbLibrary::UsbInterfaceInfo>&)> change;
        std::string logged;
    };
    // Each change starts from a count of 1: repeating the first entry gives the 2 in the message,
    // clearing the list gives the 0.
    const std::vector<Case> cases{
        {"two interfaces", [](auto& interfaces) { interfaces.push_back(interfaces.front()); },
         "Wrong interface count = 2; Should be 1"},
        {"two bulk-in endpoints",
         [](auto& interfaces) { interfaces.front().bulkIn.push_back(interfaces.front().bulkIn.front()); },
         "Wrong in endpoints count = 2; Should be 1"},
        {"no bulk-out endpoint", [](auto& interfaces) { interfaces.front().bulkOut.clear(); },
         "Wrong out endpoints count = 0; Should be 1"},
    };
    for (const Case& c : cases) {
        // The checks search the whole log, so lines left by the previous case have to go first.
        log.clear();
        auto config = simDevice({simNode(3)}, 7);
        c.change(config.interfaces);
        const std::string path = manager.attach(config);
        auto network = makeNetwork({7});
        // No waiting here: the device must have been tried and refused before makeNetwork returns.
        // The one refusal is reported three times, as the wrong count, the failed init and the
        // failed add.
        EXPECT_TRUE(log.contains("error|Device " + path + " " + c.logged)) << c.what;
        EXPECT_TRUE(log.contains("error|Init usb device " + path + " failed in usb transmitter")) << c.what;
        EXPECT_TRUE(
            log.contains("error|Try add device path = " + path + " error = Can't init UsbTransmitter"))
            << c.what;
        EXPECT_TRUE(network->devicePaths().empty()) << c.what;
        // Leaves neither network nor device behind, so the next case's network meets only its own
        // broken table.
        networks.clear();
        manager.detach(path);
    }
}

TEST_F(TransmitterTest, UnplugAndReplug) {
    const std::string first = manager.attach(simDevice({simNode(3), simNode(4, 3)}));
    auto network = makeNetwork();
    ASSERT_TRUE(waitForNodes(*network, 2));
    // A copy taken while the nodes are still connected, because the last check compares it with
    // the handles given after the re-plug.
    const std::vector<NodeHandle> before = network->deviceBox().handles();

    manager.detach(first);
    ASSERT_TRUE(log.waitFor("info|Removed device " + first));
    ASSERT_TRUE(waitForNodes(*network, 0)) << "every node of the device is told Disconnect";
    EXPECT_GE(log.countContaining("Disconnect message"), 2u);

    const std::string second = manager.attach(simDevice({simNode(3), simNode(4, 3)}));
    ASSERT_TRUE(log.waitFor("info|Added device " + second));
    ASSERT_TRUE(waitForNodes(*network, 2));
    for (NodeHandle handle : network->deviceBox().handles())
        EXPECT_EQ(std::count(before.begin(), before.end(), handle), 0)
            << "new handles for the nodes that came back";
}

// The simulated device stays attached until a case ends, so both the removal and the second
// opening must come from the host's own handling of the failure.
TEST_F(TransmitterTest, LinkFailuresDropAndReopenTheDeviceWithoutAHotPlugEvent) {
    struct Case {
        const char* what;
        // Runs before the device is attached, for faults that must be there from the first byte;
        // fail runs once the network is up.
        std::function<void(Sim::DeviceConfig&)> configure;
        std::function<void(Sim::SimulatedDevice&)> fail;
        std::string logged;
    };
    const std::vector<Case> cases{
        {"a short write", [](Sim::DeviceConfig&) {},
         [](Sim::SimulatedDevice& device) {
             // Setting the fault breaks nothing until the host writes, so node 3 leaves and comes
             // back to give the host something to send.
             Sim::DeviceFaults faults;
             faults.shortWrites = true;
             device.setDeviceFaults(faults);
             device.disconnectNode(3);
             device.connectNode(3);
         },
         "Can't send data over usb"},
        {"a read failure", [](Sim::DeviceConfig&) {},
         [](Sim::SimulatedDevice& device) { device.failReads(); }, "device stopped answering"},
        {"a link protocol error",
         [](Sim::DeviceConfig& config) { config.faults.unregisteredDataKind = true; },
         [](Sim::SimulatedDevice&) {}, "Link data of kind 45 without a registered stream"},
    };
    for (const Case& c : cases) {
        log.clear();
        auto config = simDevice({simNode(3)});
        c.configure(config);
        const std::string path = manager.attach(config);
        auto network = makeNetwork();
        auto device = manager.device(path);
        c.fail(*device);
        ASSERT_TRUE(log.waitFor(c.logged)) << c.what;
        EXPECT_TRUE(log.contains("error|Bytes Tx: ") || log.contains("error|Tx: [")) << c.what;
        // Must come before the waits for the reopened device: a fault that is still set would
        // break the new session in the same way.
        device->setDeviceFaults({});
        ASSERT_TRUE(log.waitFor("info|Removed device " + path)) << c.what;
        // The log was cleared before the attach, so the first opening wrote the first of these
        // lines; asking for 2 proves a second opening.
        ASSERT_TRUE(log.waitFor("info|Added device " + path, kHangGuard, 2)) << c.what << ": opened again";
        EXPECT_TRUE(waitForNodes(*network, 1)) << c.what << ": the node is back";
        networks.clear();
        manager.detach(path);
    }
}

namespace {

// Holds the last reference to a physical device and lets go of it on the device's read thread,
// as the end of a task can.
class ReleasingSniffer : public InterfaceContract::InterfacedObject {
public:
    void onDeviceAdded(InterfaceContract::ArrayIn<char>, uint32_t) {}
    // An atomic and not the mutex, so this can be called while onRxBytes still holds the lock
    // around its reset(). The initial 0 stands for "not called", which the test relies on.
    void onDeviceRemoved(uint32_t index) { removed.store(index); }
    void onRxBytes(uint32_t, const uint8_t*, uint32_t count) {
        if (count == 0)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        // True for the first bytes only; later ones find the pointer empty and leave releasedOn as
        // it is.
        if (held) {
            // Written before the reset and under the same lock, so whoever sees held empty under
            // the mutex can also read the thread id.
            releasedOn = std::this_thread::get_id();
            held.reset();
        }
    }
    void onTxBytes(uint32_t, const uint8_t*, uint32_t) {}

    std::mutex mutex;
    std::shared_ptr<PhysicalDevice> held;
    std::thread::id releasedOn;
    std::atomic<uint32_t> removed{0};
    InterfaceContract::Details::InterfaceEntry<Sniffer::ISniffer, ReleasingSniffer> m_sniffer{this};
};

} // namespace

TEST_F(TransmitterTest, TheLastReferenceReleasedOnTheDevicesOwnThreadEndsCleanly) {
    const std::string path = manager.attach(simDevice({simNode(3)}));
    auto sniffer = InterfaceContract::makeInterfaced<ReleasingSniffer>();
    SnifferSlot::instance().set(sniffer->asInterface<Sniffer::ISniffer>());
    {
        auto box = InterfaceContract::makeInterfaced<DeviceBox>();
        auto usb = std::make_shared<OndrixUsbLibrary::UsbDevice>(manager, path);
        // Locked before the open, because the read thread may deliver bytes before open returns.
        // It then waits in onRxBytes until held is stored, instead of finding it empty and
        // releasing nothing.
        std::lock_guard<std::mutex> lock(sniffer->mutex);
        sniffer->held = PhysicalDevice::open(usb, box, manager);
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(sniffer->mutex);
        return !sniffer->held;
    }));
    // An empty held shows only that the reference was dropped. The teardown may still be running,
    // and the checks on removed and on the log need it finished.
    Reaper::instance().waitIdle();
    // Cleared only after the teardown, so the removal still reaches the sniffer, and before the
    // last network opens the device again.
    SnifferSlot::instance().set({});
    EXPECT_NE(sniffer->releasedOn, std::this_thread::get_id());
    EXPECT_NE(sniffer->removed.load(), 0u) << "the teardown ran to its end";
    EXPECT_TRUE(log.contains("trace|destroyed PhysicalDevice"));
    // The device was closed: opening it again starts a fresh session.
    EXPECT_TRUE(waitForNodes(*makeNetwork(), 1));
}
