// The library's networks and logger: which id lists get a network, and what is logged how.

#include "network/Library.h"
#include "support/NetworkTestSupport.h"
#include "transport/SnifferSlot.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace Ondrix;
using namespace Ondrix::DeviceNetwork;
using namespace Ondrix::DeviceNetwork::Testing;

namespace {

// A and B differ only in product, A and C only in vendor, so the disjoint case also shows that one
// equal half does not make two ids the same.
constexpr UsbDeviceId A{0x1111, 1}, B{0x1111, 2}, C{0x2222, 1};

class RegistryTest : public NetworkFixture {};

} // namespace

// Each case optionally sets up a live network, asks for a second one and checks both the result
// and the logged line. Ids are compared with those of other networks, not within the list, so {A,
// A} is accepted when nothing else is live.
TEST_F(RegistryTest, WhichIdListsGetANetwork) {
    struct Case {
        const char* what;
        std::vector<UsbDeviceId> live;
        std::vector<UsbDeviceId> wanted;
        bool made;
        const char* logged;
    };
    const std::vector<Case> cases{
        {"an id in use among new ones",
         {A, B},
         {C, B},
         false,
         "Attempting to create the network with the device ID, that is already used by an another network "
         "instance."},
        {"a repeated id and no other network", {}, {A, A}, true, "network created"},
        {"disjoint lists", {A}, {B, C}, true, "network created"},
        {"an empty list", {}, {}, false, "Can't create factory with empty device id list"},
    };
    for (const Case& c : cases) {
        log.clear();
        // Declared inside the loop, like the second network, so both are released at the end of
        // the pass and their ids are free for the next case.
        InterfaceContract::InterfacePtr<INetwork> live;
        if (!c.live.empty())
            live = createNetworkImpl(c.live, manager);
        auto made = createNetworkImpl(c.wanted, manager);
        EXPECT_EQ(static_cast<bool>(made), c.made) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
        // Of the cases, only the id in use gets here; the empty list is refused with no live
        // network. {C, B} was refused because of B, and its success after the release shows that
        // the refused call did not keep C claimed.
        if (!c.made && live) {
            // The same call succeeds once the network that claimed the id is released.
            live.reset();
            EXPECT_TRUE(log.contains("info|Release factory")) << c.what;
            // The network made here is not kept, so it is released again when the statement ends.
            EXPECT_TRUE(createNetworkImpl(c.wanted, manager)) << c.what;
        }
    }
}

TEST_F(RegistryTest, AManagerThatCannotBeMadeGivesNoNetwork) {
    // An unknown backend fails at the manager; the library logs it and answers null with success.
    ::setenv("ONDRIX_USB_BACKEND", "floppy", 1);
    // Made after the backend name is set, because the name has to be in place by the time the
    // manager is created.
    Library library;
    INetwork* network = nullptr;
    const std::vector<UsbDeviceId> ids{A};
    library.createNetwork(InterfaceContract::toArrayIn(ids), &network);
    ::unsetenv("ONDRIX_USB_BACKEND");
    EXPECT_EQ(network, nullptr);
    EXPECT_TRUE(log.contains("critical|Create network failed; Error Unknown USB backend"));
}

TEST(Logging, NothingIsWrittenAtTheDefaultLevel) {
    // A sink of our own, the level left as it is at load: off.
    auto capture = ::TestSupport::captureDeviceNetworkLog(LogLevel::Off);
    // Critical is the highest level that carries messages, so if it is held back the lower ones
    // are too. The node logger must obey the same level.
    deviceNetworkLogger().critical("critical text");
    deviceNetworkLogger().error("error text");
    CustomLogger(0x12).critical("node text");
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Logging, LogLevelNamesAndChanges) {
    auto capture = ::TestSupport::captureDeviceNetworkLog(LogLevel::Info);
    const std::vector<std::pair<int32_t, std::string>> names{
        {0, "Trace"}, {1, "Debug"}, {2, "Info"}, {3, "Warning"}, {4, "Error"}, {5, "Critical"}, {6, "Off"}};
    for (const auto& [level, name] : names) {
        // The line about a change is written at info under the old level. Without this reset the
        // pass after "Warning" would start from warning and its line would be left out.
        deviceNetworkLogger().setLevel(LogLevel::Info);
        capture.clear();
        setLogLevelImpl(level);
        // The whole list is compared, so exactly one line is allowed: for 3 it is "info|Mdn change
        // log level to Warning".
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"info|Mdn change log level to " + name});
        EXPECT_EQ(deviceNetworkLogger().level(), static_cast<LogLevel>(level));
    }
    deviceNetworkLogger().setLevel(LogLevel::Info);
    capture.clear();
    setLogLevelImpl(7);
    // 7 has no name, so the line ends after "to " and is still written.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"info|Mdn change log level to "});
    EXPECT_EQ(deviceNetworkLogger().level(), LogLevel::Info) << "7 keeps the level";

    // Written before the change: from off to trace, nothing appears.
    deviceNetworkLogger().setLevel(LogLevel::Off);
    capture.clear();
    setLogLevelImpl(0);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Logging, TextFormsOfTheLibrarysTypes) {
    EXPECT_EQ(fmt::format("{}", HandleText{0}), "Null");
    EXPECT_EQ(fmt::format("{}", HandleText{42}), "42");
    EXPECT_EQ(fmt::format("{}", PropertyManagerTaskId), "\"eda66e21-f84b-4d91-9e94-730f0a8225d8\"");
    EXPECT_EQ(fmt::format("{}", TaskId::parse("00000001-0002-0003-0405-060708090a0b")),
              "\"00000001-0002-0003-0405-060708090a0b\"");
    // The named states are 0 to 3; a value outside them gets a fixed text, so a status byte out of
    // range can still be logged.
    const std::vector<std::pair<uint8_t, std::string>> statuses{
        {0, "Created"},           {1, "Run"},
        {2, "Finished"},          {3, "Fail"},
        {4, "Wrong task status"}, {255, "Wrong task status"}};
    for (const auto& [status, text] : statuses)
        EXPECT_EQ(fmt::format("{}", static_cast<TaskStatus>(status)), text);
    EXPECT_EQ(fmt::format("{}", LinkFeature::HeaderCompression), "HeaderCompression");
    EXPECT_EQ(fmt::format("{}", static_cast<LinkFeature>(1)), "Unknown");
    EXPECT_EQ(fmt::format("{}", InteropVersion{5, 12, 0}), "5.12.0");
    // The list is printed as 30 binary digits, highest bit first: bit 29 gives the leading 1, and
    // 5 gives the closing 101. The state flag lies outside those digits and shows only as the
    // type.
    EXPECT_EQ(fmt::format("{}", StreamBlock{3, 16, StreamBlock::kStateFlag | (1u << 29) | 5u}),
              "Id = 3; Size 16; Type State; Complete list 100000000000000000000000000101");
    // Without the state flag the type is Event, and the host-writes flag leaves no trace in the
    // text.
    EXPECT_EQ(fmt::format("{}", StreamBlock{0, 0, StreamBlock::kHostWritesFlag}),
              "Id = 0; Size 0; Type Event; Complete list 000000000000000000000000000000");
}

// The uid appears twice in the expected line, as the prefix in lower-case hex and as the session
// id in upper-case hex; the parent id is the value that marks a root.
TEST_F(RegistryTest, NodeLinesStartWithTheNodeUid) {
    manager.attach(simDevice({simNode(3)}));
    auto network = makeNetwork();
    ASSERT_TRUE(waitForNodes(*network, 1));
    const NodeUid uid = network->deviceBox().getNode(network->deviceBox().handles().front())->nodeUid();
    const std::string prefix = fmt::format(
        "debug|N [0x{:x}] Connect response: session id = 0x{:X} parent id 0x{:X}", uid, uid, kRootParentUid);
    EXPECT_TRUE(log.contains(prefix)) << prefix;
    EXPECT_TRUE(log.contains("debug|N [0x"));
}

namespace {

// Records the device indices the library reports.
class RecordingSniffer : public InterfaceContract::InterfacedObject {
public:
    // Takes the path as text under the lock, together with the index the library gave the device.
    void onDeviceAdded(InterfaceContract::ArrayIn<char> path, uint32_t index) {
        std::lock_guard<std::mutex> lock(mutex);
        added.emplace_back(InterfaceContract::toString(path), index);
    }
    void onDeviceRemoved(uint32_t index) {
        std::lock_guard<std::mutex> lock(mutex);
        removed.push_back(index);
    }
    // Adds up received bytes, while the next method counts calls; the test asks only that both are
    // above 0.
    void onRxBytes(uint32_t, const uint8_t*, uint32_t count) { rx += count; }
    void onTxBytes(uint32_t, const uint8_t*, uint32_t) { ++tx; }

    // Guards the two lists below; the counters are atomics and need no lock.
    std::mutex mutex;
    std::vector<std::pair<std::string, uint32_t>> added;
    std::vector<uint32_t> removed;
    std::atomic<uint64_t> rx{0};
    std::atomic<uint64_t> tx{0};
    // RecordingSniffer does not derive from ISniffer. This entry ties the object to the interface,
    // which is how asInterface<ISniffer>() can find it.
    InterfaceContract::Details::InterfaceEntry<Sniffer::ISniffer, RecordingSniffer> m_sniffer{this};
};

} // namespace

// Four devices, the second added with no sniffer set. With base as the first index, the sniffer
// hears base, base + 2 and base + 3, so base + 1 went to the unseen device.
TEST_F(RegistryTest, SnifferIndicesRunOnAcrossDevicesWithNoSnifferSet) {
    auto sniffer = InterfaceContract::makeInterfaced<RecordingSniffer>();
    // An empty interface pointer takes the current sniffer out of the slot.
    auto setSniffer = [&](bool on) {
        SnifferSlot::instance().set(on ? sniffer->asInterface<Sniffer::ISniffer>()
                                       : InterfaceContract::InterfacePtr<Sniffer::ISniffer>());
    };
    setSniffer(true);
    const std::string first = manager.attach(simDevice({simNode(1)}, 1));
    makeNetwork({1});
    ASSERT_EQ(sniffer->added.size(), 1u);
    // Everything later is compared with this value, so the test does not depend on where the
    // numbering stands when it starts.
    const uint32_t base = sniffer->added[0].second;
    EXPECT_EQ(sniffer->added[0].first, first);
    setSniffer(false);
    manager.attach(simDevice({simNode(1)}, 2));
    makeNetwork({2});
    setSniffer(true);
    manager.attach(simDevice({simNode(1)}, 3));
    manager.attach(simDevice({simNode(1)}, 4));
    makeNetwork({3, 4});
    ASSERT_EQ(sniffer->added.size(), 3u);
    EXPECT_EQ(sniffer->added[1].second, base + 2) << "the unsniffed device took an index too";
    EXPECT_EQ(sniffer->added[2].second, base + 3);
    // Waits for traffic in both directions while the networks are still alive; the teardown
    // follows.
    ASSERT_TRUE(eventually([&] { return sniffer->rx.load() > 0 && sniffer->tx.load() > 0; }));
    // The order matters: the networks go first, then the wait lets the teardown finish, and only
    // then is the sniffer taken out. Clearing it earlier could lose removals that are still to be
    // reported.
    networks.clear();
    Reaper::instance().waitIdle();
    setSniffer(false);
    std::lock_guard<std::mutex> lock(sniffer->mutex);
    // One more than the additions heard: the device added while no sniffer was set is still
    // reported when it goes.
    EXPECT_EQ(sniffer->removed.size(), 4u) << "every device torn down while a sniffer is set";
}
