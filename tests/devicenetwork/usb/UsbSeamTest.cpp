// The USB seam: endpoint keys, the failure layout, the vendor-id setting, the process-wide
// manager, the observer rules with their notification thread, and devices opened through it.

#include "support/CountingObserver.h"
#include "support/LoopbackUsb.h"
#include "usb/UsbDevice.h"
#include "usb/UsbFailure.h"
#include "usb/UsbManager.h"
#include "usb/UsbSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

using namespace OndrixUsbLibrary;
using namespace Ondrix::DeviceNetwork::Testing;
using namespace std::chrono_literals;

namespace {

// Posts one change and waits until a marker observer, registered last, has seen it: every
// observer registered before it has then been told too.
void postAndSettle(LoopbackUsbManager& manager) {
    CountingObserver marker;
    manager.addObserver(&marker);
    manager.postDevicesChanged();
    // ASSERT_TRUE returns from this helper only, so the helper must stay void and the calling test
    // carries on after a failure here.
    ASSERT_TRUE(marker.waitFor(1));
    manager.removeObserver(&marker);
}

} // namespace

// The endpoint number sits in the upper four bits of the key and the direction in the lowest: 15
// with "in" gives 0xF1, 2 with "out" gives 0x20. Taking a key apart must give back what went into
// it, also for endpoint 0.
TEST(UsbSeam, EndpointKeys) {
    struct Case {
        uint8_t number, direction, key;
    };
    for (const Case c :
         {Case{1, kDirectionOut, 0x10}, Case{1, kDirectionIn, 0x11}, Case{0, kDirectionIn, 0x01},
          Case{15, kDirectionIn, 0xF1}, Case{2, kDirectionOut, 0x20}}) {
        EXPECT_EQ(makeEndpointKey(c.number, c.direction), c.key);
        EXPECT_EQ(isInEndpoint(c.key), c.direction == kDirectionIn);
        EXPECT_EQ(endpointNumber(c.key), c.number);
    }
}

// The path is cut to its last directory and file name, so the text does not depend on where the
// sources were built. Lines are joined by a newline and a tab, with no newline at the end.
TEST(UsbSeam, FailureTextLayout) {
    EXPECT_EQ(
        usbFailureText("/home/x/devicenetwork/usb/UsbDevice.cpp", "OndrixUsbLibrary::UsbDevice::write", 42,
                       "Wrong USB endpoint direction"),
        "Exception:\n\tfile: usb/UsbDevice.cpp\n\tfunction: OndrixUsbLibrary::UsbDevice::write\n\tline: "
        "42\n\tmessage: Wrong USB endpoint direction");
}

// An id is one to four hex digits with an optional 0x or 0X before them. "10000" needs 17 bits and
// is refused rather than cut to 0, and "0" is a real id, distinct from no id.
TEST(UsbSeam, VendorIdSetting) {
    struct Case {
        const char* text;
        std::optional<uint16_t> id;
    };
    for (const Case& c :
         {Case{"1d6b", 0x1d6b}, Case{"0x1D6B", 0x1d6b}, Case{"0X00ff", 0x00ff}, Case{"0", 0},
          Case{"ffff", 0xffff}, Case{"", std::nullopt}, Case{"0x", std::nullopt}, Case{"10000", std::nullopt},
          Case{"12g4", std::nullopt}, Case{" 12", std::nullopt}, Case{"-1", std::nullopt}}) {
        EXPECT_EQ(parseUsbId(c.text), c.id) << c.text;
    }
    ::unsetenv("ONDRIX_USB_VENDOR_ID");
    // usbVendorId() follows the environment from call to call: the same process sees the default,
    // then 0x2a1b, then the default again for text that does not parse. The variable is unset at
    // the end so that later tests start from the default.
    EXPECT_EQ(usbVendorId(), kDefaultUsbVendorId);
    ::setenv("ONDRIX_USB_VENDOR_ID", "0x2a1b", 1);
    EXPECT_EQ(usbVendorId(), 0x2a1b);
    ::setenv("ONDRIX_USB_VENDOR_ID", "not hex", 1);
    EXPECT_EQ(usbVendorId(), kDefaultUsbVendorId);
    ::unsetenv("ONDRIX_USB_VENDOR_ID");
}

TEST(UsbSeam, BackendChoice) {
    ::unsetenv("ONDRIX_USB_BACKEND");
    EXPECT_EQ(UsbManager::backendName(), "libusb");
    ::setenv("ONDRIX_USB_BACKEND", "", 1);
    // An empty variable counts as unset, while an unknown backend name given to makeUsbManager
    // throws.
    EXPECT_EQ(UsbManager::backendName(), "libusb");
    EXPECT_THROW(makeUsbManager("floppy"), std::runtime_error);
    // The libusb backend, on a machine without the device: lists nothing, opens nothing.
    auto manager = makeUsbManager("libusb");
    EXPECT_TRUE(manager->getDevices(kDefaultUsbVendorId, 0).empty());
    EXPECT_THROW(UsbDevice(*manager, "usb:1-1:2"), std::runtime_error);
    ::unsetenv("ONDRIX_USB_BACKEND");
}

// Only the first install succeeds, and the manager then serves the whole process. No other test
// may install one before this, and the tests that need fresh counts build their own
// LoopbackUsbManager.
TEST(UsbSeam, TestHookInstallsTheManagerBeforeFirstUse) {
    auto installed = std::make_unique<LoopbackUsbManager>();
    // The raw pointer is taken before the move, because install takes over the ownership and the
    // test still needs the loopback's own methods.
    LoopbackUsbManager* loopback = installed.get();
    ASSERT_TRUE(UsbManager::install(std::move(installed)));
    EXPECT_EQ(&UsbManager::instance(), loopback);
    EXPECT_FALSE(UsbManager::install(std::make_unique<LoopbackUsbManager>()));
    EXPECT_EQ(&UsbManager::instance(), loopback);

    // UsbDevice(path) opens through the process-wide manager.
    const std::string path = loopback->attach(0x1234, 0, std::make_shared<LoopbackDevice>());
    UsbDevice device(path);
    EXPECT_EQ(device.path(), path);
    ASSERT_EQ(device.interfaces().size(), 1u);
}

// A device is listed only when both ids match, and nullopt matches any value. For 0x4321 with 1
// each id exists on some device but no device has both, so the list is empty.
TEST(UsbSeam, ListingFiltersByBothIds) {
    LoopbackUsbManager manager;
    const std::string a = manager.attach(0x1234, 0, std::make_shared<LoopbackDevice>());
    const std::string b = manager.attach(0x1234, 1, std::make_shared<LoopbackDevice>());
    const std::string c = manager.attach(0x4321, 0, std::make_shared<LoopbackDevice>());
    EXPECT_EQ(manager.getDevices(0x1234, 0), std::vector<std::string>{a});
    EXPECT_EQ(manager.getDevices(0x1234, 1), std::vector<std::string>{b});
    EXPECT_TRUE(manager.getDevices(0x4321, 1).empty());
    EXPECT_EQ(manager.getDevices(std::nullopt, std::nullopt).size(), 3u);
    manager.detach(c);
    EXPECT_EQ(manager.getDevices(std::nullopt, std::nullopt).size(), 2u);
}

// Registrations are counted, not observers: two of "twice" and one of "once" make three, and the
// watching stops only when the third is removed. A null observer neither counts nor starts
// anything.
TEST(UsbSeam, ObserverRules) {
    LoopbackUsbManager manager;
    CountingObserver twice;
    CountingObserver once;

    manager.addObserver(nullptr);
    EXPECT_EQ(manager.starts(), 0);
    manager.addObserver(&twice);
    manager.addObserver(&twice);
    manager.addObserver(&once);
    EXPECT_EQ(manager.starts(), 1) << "only the first registration starts the watching";
    EXPECT_TRUE(manager.isListening());

    manager.attach(0x1234, 0, std::make_shared<LoopbackDevice>());
    ASSERT_TRUE(twice.waitFor(2));
    ASSERT_TRUE(once.waitFor(1));
    // waitFor shows that enough calls came, not that no more will. Settling first makes the exact
    // counts below valid: two changes give 2 + 2 = 4 for the observer added twice and 1 + 1 = 2
    // for the other.
    postAndSettle(manager);
    EXPECT_EQ(twice.count(), 4) << "an observer added twice is told twice per change";
    EXPECT_EQ(once.count(), 2);

    manager.removeObserver(&twice);
    postAndSettle(manager);
    EXPECT_EQ(twice.count(), 5) << "one removal leaves one registration";

    CountingObserver stranger;
    manager.removeObserver(&stranger);
    manager.removeObserver(nullptr);
    EXPECT_TRUE(manager.isListening());
    EXPECT_EQ(manager.stops(), 0) << "removing an unknown observer keeps the watching";

    // This takes the second registration of "twice"; the next line takes the last one left and so
    // stops the watching.
    manager.removeObserver(&twice);
    manager.removeObserver(&once);
    EXPECT_FALSE(manager.isListening());
    EXPECT_EQ(manager.stops(), 1);
    const int told = once.count();
    manager.postDevicesChanged();
    EXPECT_EQ(once.count(), told) << "nothing is told while not listening";

    // The observers were told on the manager's thread, never on the posting (test) thread.
    for (const auto& id : once.threads())
        EXPECT_NE(id, std::this_thread::get_id());
}

// Either call may win. If the removal does, the list runs empty, the watching stops and the add
// must start it again; if the add does, the watching goes on. Both orders must end with a
// listening manager that tells the new observer.
TEST(UsbSeam, AddRacingTheLastRemoveIsAlwaysNotified) {
    // One manager serves all rounds, so state left wrong by one round also shows in the next.
    LoopbackUsbManager manager;
    // A start as slow as a first enumeration widens the window in which the two calls meet.
    manager.setStartDelay(50us);
    for (int round = 0; round < 300; ++round) {
        CountingObserver leaving;
        CountingObserver arriving;
        manager.addObserver(&leaving);
        // Both threads spin on this flag, so they reach the manager at nearly the same moment
        // instead of one after the other as they are created.
        std::atomic<bool> go{false};
        std::thread remover([&] {
            while (!go.load()) {
            }
            manager.removeObserver(&leaving);
        });
        std::thread adder([&] {
            while (!go.load()) {
            }
            manager.addObserver(&arriving);
        });
        go.store(true);
        // Both joins come before the first ASSERT: a failing ASSERT returns from the test, and
        // destroying a thread that is still joinable ends the process.
        remover.join();
        adder.join();
        ASSERT_TRUE(manager.isListening()) << "round " << round;
        manager.postDevicesChanged();
        ASSERT_TRUE(arriving.waitFor(1)) << "the new observer was never told, round " << round;
        manager.removeObserver(&arriving);
        ASSERT_FALSE(manager.isListening());
    }
    // A round has one start or two, depending on which thread won, so the total is not fixed. Only
    // the balance of starts and stops is.
    EXPECT_EQ(manager.starts(), manager.stops());
}

TEST(UsbSeam, DeviceTransfers) {
    LoopbackUsbManager manager;
    auto scripted = std::make_shared<LoopbackDevice>();
    // The device is opened by the path that attach returns, while "scripted" stays shared with the
    // test to feed reads and inspect writes.
    UsbDevice device(manager, manager.attach(0x1234, 0, scripted));

    // Reads complete in the order they were issued, a zero-length transfer answering 0.
    std::array<std::array<uint8_t, 8>, 3> buffers{};
    // Declared after the buffers, so the results are destroyed first and no read outlives the
    // memory it fills.
    std::vector<std::shared_ptr<IAsyncResult>> reads;
    for (auto& buffer : buffers)
        reads.push_back(device.readAsync(0x11, buffer.data(), 8));
    // All three reads were issued before any data is queued, so the first answer, an empty one,
    // must go to the first read and not be skipped.
    scripted->queueRead({});
    scripted->queueRead({1, 2, 3});
    scripted->queueRead({4});
    EXPECT_EQ(reads[0]->wait(), 0u);
    EXPECT_EQ(reads[1]->wait(), 3u);
    EXPECT_EQ(buffers[1][2], 3);
    EXPECT_EQ(reads[2]->wait(), 1u);
    EXPECT_EQ(buffers[2][0], 4);

    const uint8_t out[] = {9, 8, 7};
    EXPECT_EQ(device.write(0x10, out, 3), 3u);
    EXPECT_EQ(device.write(0x10, out, 0), 0u);
    // The write of length 0 is recorded as an empty transfer: it reaches the backend and is not
    // dropped as having nothing to send.
    EXPECT_EQ(scripted->writes(), (std::vector<Bytes>{{9, 8, 7}, {}}));

    // The wrong direction fails before anything reaches the backend.
    uint8_t buffer[8];
    try {
        device.readAsync(0x10, buffer, 8);
        FAIL() << "a read on an out endpoint must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("\tmessage: Wrong USB endpoint direction"), std::string::npos);
        // rfind with position 0 matches only at the start of the text, so this checks a prefix:
        // the failure names UsbDevice.cpp as the file that raised it.
        EXPECT_EQ(std::string(e.what()).rfind("Exception:\n\tfile: usb/UsbDevice.cpp\n", 0), 0u);
    }
    EXPECT_THROW(device.write(0x11, out, 3), std::runtime_error);
    // Still the two writes from above: the refused one left no trace in the backend.
    EXPECT_EQ(scripted->writes().size(), 2u);

    // Close ends the reads in flight; a dropped pending read is cancelled.
    auto pending = device.readAsync(0x11, buffer, 8);
    { auto dropped = device.readAsync(0x11, buffer, 8); }
    // Two reads were issued, but the result of the second died with its scope, so one is left in
    // flight.
    EXPECT_EQ(scripted->pendingReads(), 1u);
    device.close();
    // The read cut off by close() reports it as an exception from wait(), not as a transfer of 0
    // bytes, which is a valid answer.
    EXPECT_THROW(pending->wait(), std::runtime_error);
    EXPECT_THROW(device.readAsync(0x11, buffer, 8), std::runtime_error);
}

TEST(UsbSeam, UnknownPathFails) {
    LoopbackUsbManager manager;
    try {
        UsbDevice device(manager, "loopback:77");
        FAIL() << "opening an unknown path must fail";
    } catch (const std::runtime_error& e) {
        // Both spaces belong to the text: the failure layout adds one after "message:" and the
        // message itself begins with another.
        EXPECT_NE(std::string(e.what()).find("\tmessage:  Open device error: loopback:77 not found."),
                  std::string::npos);
    }
}

// Traced: the first failure of loopback:1 is told at once (1), that of loopback:2 too (2), and the
// two held back for loopback:1 are merged into one call after the gap (3). The settling change
// makes 4.
TEST(UsbSeam, LinkFailuresNotifyAtMostOnceAGapPerDevice) {
    LoopbackUsbManager manager;
    CountingObserver observer;
    manager.addObserver(&observer);
    // Taken before the first failure is posted, so the time measured at the end cannot be shorter
    // than the gap between the two calls for loopback:1.
    const auto start = std::chrono::steady_clock::now();
    manager.postLinkFailure("loopback:1");
    ASSERT_TRUE(observer.waitFor(1));
    manager.postLinkFailure("loopback:1");
    manager.postLinkFailure("loopback:1");
    manager.postLinkFailure("loopback:2");
    ASSERT_TRUE(observer.waitFor(2)) << "another device is told at once";
    ASSERT_TRUE(observer.waitFor(3)) << "the second failure of the first device waits its turn";
    EXPECT_GE(std::chrono::steady_clock::now() - start, AbstractUsbManager::kLinkFailureGap);
    postAndSettle(manager);
    EXPECT_EQ(observer.count(), 4) << "failures while one waits are told with it";
    manager.removeObserver(&observer);
}

// Here no failure of another device follows that could wake the thread by chance. Posting the held
// failure must itself make the thread wait for the end of the gap.
TEST(UsbSeam, ALinkFailureWaitingForItsGapIsToldWithNothingElseToWakeTheNotifier) {
    LoopbackUsbManager manager;
    CountingObserver observer;
    manager.addObserver(&observer);
    manager.postLinkFailure("loopback:1");
    ASSERT_TRUE(observer.waitFor(1));
    // The notification thread is idle without a deadline when this second failure waits its turn.
    manager.postLinkFailure("loopback:1");
    EXPECT_TRUE(observer.waitFor(2)) << "told once the gap is over";
    manager.removeObserver(&observer);
}
