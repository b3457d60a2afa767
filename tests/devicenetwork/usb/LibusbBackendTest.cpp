// The libusb backend: over a scripted stand-in of libusb (paths, listing, descriptors, opening,
// transfers, close, hot-plug and polling), and over the installed libusb on a machine without a
// USB device.

#include "support/CountingObserver.h"
#include "support/Eventually.h"
#include "support/FakeLibusb.h"
#include "support/HangGuard.h"
#include "support/TemporaryDataFolder.h"
#include "support/ThrownText.h"
#include "usb/Libusb/LibusbUsbDeviceImpl.h"
#include "usb/Libusb/LibusbUsbManager.h"
#include "usb/UsbDevice.h"
#include "usb/UsbFailure.h"
#include "usb/UsbManager.h"
#include "usb/UsbSettings.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using namespace OndrixUsbLibrary;
using namespace Ondrix::DeviceNetwork::Testing;
using namespace std::chrono_literals;
using TestSupport::eventually;
using TestSupport::thrownText;

namespace {

// The same number as the text "1234" that the fixture puts into ONDRIX_USB_VENDOR_ID, read as
// hexadecimal. Change both together: the tests for opening by vendor and for the hot-plug filter
// compare the two.
constexpr uint16_t kVendor = 0x1234;

// The message of a failure text.
std::string messageOf(const std::string& text) {
    // A leading space belongs to the message and is kept, so the expected texts for a failed open
    // start with " Open device error".
    return std::string(usbFailureMessage(text));
}

// An empty part is found in every text, so a table row that uses "" to mean success has to be
// handled before this is called.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Gives a test one scripted libusb and at most one manager over it, built on first use. A test
// that needs different settings changes m_settings before its first call of manager() or
// attachAndOpen(). Tests that loop over cases build their own fake and manager instead, so no
// device is left over from the case before.
class LibusbBackend : public ::testing::Test {
protected:
    // Runs after the members are constructed, so m_settings already exists here, while the manager
    // is built later and finds the variable set.
    LibusbBackend() { m_environment.set("ONDRIX_USB_VENDOR_ID", "1234"); }

    LibusbUsbManager& manager() {
        // Created on first use and then kept, so repeated calls within a test reach the same
        // manager.
        if (!m_manager)
            m_manager = std::make_unique<LibusbUsbManager>(FakeLibusb::api(), m_settings);
        return *m_manager;
    }
    // Releases the fixture's hold on the manager while a device may still be open. A later call of
    // manager() would build a new one.
    void dropManager() { m_manager.reset(); }

    // Attaches the device and opens it through the seam.
    std::unique_ptr<UsbDevice> attachAndOpen(const FakeDeviceSpec& spec = {}) {
        // Lists by the ids of the spec and insists on exactly one match. Attaching a second device
        // with the same ids first would make this throw, which fails the test here instead of
        // opening the wrong device.
        m_fake.attach(spec);
        const auto paths = manager().getDevices(spec.vendorId, spec.productId);
        if (paths.size() != 1)
            throw std::runtime_error("the attached device is not listed");
        return std::make_unique<UsbDevice>(manager(), paths[0]);
    }

    TestSupport::ScopedEnvironment m_environment;
    FakeLibusb m_fake;
    LibusbSettings m_settings;

private:
    // Declared last and therefore destroyed first: the manager goes down while the fake libusb and
    // the settings still exist.
    std::unique_ptr<LibusbUsbManager> m_manager;
};

// The other fields keep their defaults, which the tests rely on: vendor kVendor, product 1 and the
// path usb:1-2:5.
FakeDeviceSpec deviceWith(std::vector<FakeInterface> interfaces) {
    FakeDeviceSpec spec;
    spec.interfaces = std::move(interfaces);
    return spec;
}

} // namespace

// The path is "usb:", the bus, "-", the port chain joined by dots, ":" and the address. Bus 3,
// ports 1, 4, 2 and address 17 give usb:3-1.4.2:17. A device with an empty port chain gets 0 in
// its place.
TEST_F(LibusbBackend, PathsNameBusPortChainAndAddress) {
    struct Case {
        uint8_t bus;
        std::vector<uint8_t> ports;
        uint8_t address;
        const char* path;
    };
    // The last row takes the longest output: a three-digit bus, seven ports, which is the deepest
    // chain USB allows, and the highest device address, 127.
    for (const Case& c :
         {Case{1, {2}, 5, "usb:1-2:5"}, Case{3, {1, 4, 2}, 17, "usb:3-1.4.2:17"}, Case{2, {}, 1, "usb:2-0:1"},
          Case{255, {7, 7, 7, 7, 7, 7, 7}, 127, "usb:255-7.7.7.7.7.7.7:127"}}) {
        // The fake is declared before the manager so that it outlives it, and both are new for
        // each row, so the listing holds just the one device.
        FakeLibusb fake;
        LibusbUsbManager usb(FakeLibusb::api(), m_settings);
        FakeDeviceSpec spec;
        spec.bus = c.bus;
        spec.ports = c.ports;
        spec.address = c.address;
        fake.attach(spec);
        EXPECT_EQ(usb.getDevices(spec.vendorId, spec.productId), std::vector<std::string>{c.path});
    }
}

// The address is part of the path, so a device that comes back on the same port is a different
// device to its callers. The old path has to fail instead of quietly opening whatever sits on that
// port now.
TEST_F(LibusbBackend, ReEnumerationGivesANewPath) {
    FakeDeviceSpec spec;
    spec.address = 5;
    const int first = m_fake.attach(spec);
    const std::string before = manager().getDevices(kVendor, spec.productId).at(0);
    m_fake.detach(first);
    spec.address = 6; // the same port, enumerated again (a switch to the bootloader)
    m_fake.attach(spec);
    const std::string after = manager().getDevices(kVendor, spec.productId).at(0);
    EXPECT_NE(before, after);
    EXPECT_TRUE(contains(thrownText([&] { UsbDevice(manager(), before); }), " not found."));
    UsbDevice device(manager(), after);
    EXPECT_EQ(device.path(), "usb:1-2:6");
}

// Two ids select by exact match, whatever the class. If either id is missing, the one given is
// ignored too and the listing falls back to the vendor-specific class, which is why kVendor
// without a product also returns usb:1-2:13 of vendor 0x4321.
TEST_F(LibusbBackend, ListingByIdsOrByTheVendorSpecificClass) {
    auto spec = [](uint16_t vendor, uint16_t product, uint8_t deviceClass, uint8_t interfaceClass,
                   uint8_t address) {
        FakeDeviceSpec s;
        s.vendorId = vendor;
        s.productId = product;
        s.deviceClass = deviceClass;
        s.address = address;
        s.interfaces = {FakeInterface{0, interfaceClass, 0, {}}};
        return s;
    };
    m_fake.attach(spec(kVendor, 1, LIBUSB_CLASS_PER_INTERFACE, LIBUSB_CLASS_VENDOR_SPEC, 10)); // usb:1-2:10
    m_fake.attach(spec(kVendor, 2, LIBUSB_CLASS_VENDOR_SPEC, LIBUSB_CLASS_HID, 11));           // usb:1-2:11
    m_fake.attach(spec(kVendor, 3, LIBUSB_CLASS_PER_INTERFACE, LIBUSB_CLASS_HID, 12));         // usb:1-2:12
    m_fake.attach(spec(0x4321, 1, LIBUSB_CLASS_PER_INTERFACE, LIBUSB_CLASS_VENDOR_SPEC, 13));  // usb:1-2:13
    m_fake.attach(
        spec(0x4321, 2, LIBUSB_CLASS_HUB, LIBUSB_CLASS_VENDOR_SPEC, 14)); // a hub: not per interface

    using Paths = std::vector<std::string>;
    // Address 10 qualifies through its interface, because its device class defers to the
    // interfaces, and 11 through its device class. Address 12 has neither. Address 14 has a
    // vendor-specific interface, but its hub device class decides.
    const Paths vendorSpecific{"usb:1-2:10", "usb:1-2:11", "usb:1-2:13"};
    struct Case {
        std::optional<uint16_t> vendor, product;
        Paths paths;
    };
    for (const Case& c :
         {Case{kVendor, 1, {"usb:1-2:10"}}, Case{kVendor, 3, {"usb:1-2:12"}}, Case{0x4321, 2, {"usb:1-2:14"}},
          Case{0x9999, 1, {}}, Case{kVendor, 9, {}}, Case{std::nullopt, std::nullopt, vendorSpecific},
          Case{kVendor, std::nullopt, vendorSpecific}, Case{std::nullopt, 1, vendorSpecific}}) {
        // The vectors are compared whole, so the order of the paths counts too. In the failure
        // text, -1 stands for an id that was not given.
        EXPECT_EQ(manager().getDevices(c.vendor, c.product), c.paths)
            << (c.vendor ? *c.vendor : -1) << "/" << (c.product ? *c.product : -1);
    }
    // The listings above include ones without a match; device lists and configuration descriptors
    // taken on the way have to be given back in those cases as well.
    EXPECT_EQ(m_fake.openDeviceLists(), 0);
    EXPECT_EQ(m_fake.openConfigDescriptors(), 0);
}

// A key holds the endpoint number in its high four bits and the direction in its low four, 1 for
// in and 0 for out. So address 0x82 becomes key 0x21, and address 0x05 becomes 0x50.
TEST_F(LibusbBackend, EndpointKeysAndPacketSizesFromTheDescriptors) {
    using Keys = std::vector<std::pair<uint8_t, uint16_t>>; // key, maximum packet size
    struct Expected {
        uint8_t number, classCode;
        Keys in, out;
    };
    struct Case {
        const char* name;
        std::vector<FakeInterface> interfaces;
        std::vector<Expected> expected;
        // The interface numbers the open has to claim. An interface without bulk endpoints is
        // still reported but not claimed, so the two-interface case expects 1 alone.
        std::set<int> claimed;
    };
    const uint8_t interrupt = LIBUSB_TRANSFER_TYPE_INTERRUPT;
    const std::vector<Case> cases{
        {"one bulk pair",
         {FakeInterface{0, 0xFF, 0, {{0x81, 512}, {0x01, 512}}}},
         {{0, 0xFF, {{0x11, 512}}, {{0x10, 512}}}},
         {0}},
        {"endpoints numbered 2 and 5",
         {FakeInterface{0, 0xFF, 0, {{0x82, 64}, {0x05, 64}}}},
         {{0, 0xFF, {{0x21, 64}}, {{0x50, 64}}}},
         {0}},
        {"sizes at the bounds",
         {FakeInterface{0, 0xFF, 0, {{0x81, 1024}, {0x02, 1}}}},
         {{0, 0xFF, {{0x11, 1024}}, {{0x20, 1}}}},
         {0}},
        {"an interrupt endpoint is no bulk endpoint",
         {FakeInterface{0, 0xFF, 0, {{0x83, 8, interrupt}, {0x81, 512}, {0x01, 512}}}},
         {{0, 0xFF, {{0x11, 512}}, {{0x10, 512}}}},
         {0}},
        {"two interfaces, one without bulk endpoints",
         {FakeInterface{0, 0x03, 0, {{0x83, 8, interrupt}}},
          FakeInterface{1, 0xFF, 0x42, {{0x81, 512}, {0x82, 512}, {0x03, 512}}}},
         {{0, 0x03, {}, {}}, {1, 0xFF, {{0x11, 512}, {0x21, 512}}, {{0x30, 512}}}},
         {1}},
    };
    for (const Case& c : cases) {
        FakeLibusb fake;
        LibusbUsbManager usb(FakeLibusb::api(), m_settings);
        fake.attach(deviceWith(c.interfaces));
        UsbDevice device(usb, usb.getDevices(kVendor, 1).at(0));
        const auto& interfaces = device.interfaces();
        ASSERT_EQ(interfaces.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < interfaces.size(); ++i) {
            EXPECT_EQ(interfaces[i].interfaceNumber, c.expected[i].number) << c.name;
            EXPECT_EQ(interfaces[i].classCode, c.expected[i].classCode) << c.name;
            Keys in, out;
            // Reduces the endpoints to pairs of key and size, so one comparison covers their
            // number, order and values.
            for (const auto& e : interfaces[i].bulkIn)
                in.emplace_back(e.key, e.maxPacketSize);
            for (const auto& e : interfaces[i].bulkOut)
                out.emplace_back(e.key, e.maxPacketSize);
            EXPECT_EQ(in, c.expected[i].in) << c.name;
            EXPECT_EQ(out, c.expected[i].out) << c.name;
            for (const auto& e : interfaces[i].bulkIn)
                EXPECT_EQ(e.transferType, kTransferTypeBulk);
        }
        EXPECT_EQ(fake.claimedInterfaces(), c.claimed) << c.name;
        // One request per open, also for the case with two interfaces.
        EXPECT_EQ(fake.detachRequests(), 1) << "a kernel driver is detached automatically";
        EXPECT_EQ(fake.openConfigDescriptors(), 0);
    }
    // The second interface's subclass comes through too.
    m_fake.attach(deviceWith(cases.back().interfaces));
    UsbDevice device(manager(), manager().getDevices(kVendor, 1).at(0));
    EXPECT_EQ(device.interfaces().at(1).subclassCode, 0x42);
}

// The accepted range is 1 to 1024, and the previous test covers both ends. Here 0 and 1025 lie
// just outside it. 0x1200 would pass as 512 if its upper bits were masked off, but the raw value
// 4608 has to be refused and named in the message.
TEST_F(LibusbBackend, RefusesBulkEndpointsWithoutAUsablePacketSize) {
    for (const uint16_t size : {uint16_t{0}, uint16_t{1025}, uint16_t{0x1200}, uint16_t{0xFFFF}}) {
        FakeLibusb fake;
        LibusbUsbManager usb(FakeLibusb::api(), m_settings);
        // The first endpoint is valid, so the refusal comes from the second one and must name
        // 0x01.
        fake.attach(deviceWith({FakeInterface{0, 0xFF, 0, {{0x81, 512}, {0x01, size}}}}));
        const std::string path = usb.getDevices(kVendor, 1).at(0);
        const std::string text = thrownText([&] { UsbDevice(usb, path); });
        EXPECT_TRUE(contains(text, "\tmessage: Bulk endpoint 0x01 reports a maximum packet size of " +
                                       std::to_string(size) + "; it must be 1 to 1024"))
            << text;
        EXPECT_EQ(fake.openHandles(), 0) << "nothing stays open after a refused open";
        EXPECT_TRUE(fake.claimedInterfaces().empty());
        EXPECT_EQ(fake.openConfigDescriptors(), 0);
        // Describing the device applies the same check as opening it.
        EXPECT_TRUE(contains(thrownText([&] { usb.describeDevice(path); }), "maximum packet size of"));
    }
}

TEST_F(LibusbBackend, OpenFailuresSayWhyAndLeaveNothingOpen) {
    const std::string unknown = thrownText([&] { UsbDevice(manager(), "usb:9-9:99"); });
    // A search from the end that may start at position 0 only, so a result of 0 means the text
    // begins with this prefix. The prefix stops before the line number, so the check survives
    // edits to the manager's source.
    EXPECT_EQ(unknown.rfind("Exception:\n\tfile: usb/Libusb/LibusbUsbManager.cpp\n\tfunction: "
                            "OndrixUsbLibrary::LibusbUsbManager::openDevice\n\tline: ",
                            0),
              0u)
        << unknown;
    EXPECT_EQ(messageOf(unknown), " Open device error: usb:9-9:99 not found.");

    struct Case {
        const char* name;
        FakeDeviceSpec spec;
        std::string part; // "" when the open succeeds
    };
    // The two errors strike at different stages. An access error refuses the handle itself, while
    // a busy interface fails after the handle is open, so that path has to close the handle again.
    FakeDeviceSpec denied;
    denied.openError = LIBUSB_ERROR_ACCESS;
    FakeDeviceSpec busy;
    busy.claimError = LIBUSB_ERROR_BUSY;
    FakeDeviceSpec keyboard; // another vendor's device of a standard class: never opened
    keyboard.vendorId = 0x4321;
    keyboard.interfaces = {FakeInterface{0, LIBUSB_CLASS_HID, 0, {{0x81, 8}}}};
    FakeDeviceSpec ours = keyboard; // the configured vendor's device opens whatever its class
    ours.vendorId = kVendor;
    for (const Case& c :
         {Case{"no permission", denied, "LIBUSB_ERROR_ACCESS (no permission; install the udev rule"},
          Case{"interface taken", busy, "Couldn't claim interface 0 of usb:1-2:5: LIBUSB_ERROR_BUSY"},
          Case{"another vendor's standard device", keyboard, " Open device error: usb:1-2:5 not found."},
          Case{"our vendor, standard class", ours, ""}}) {
        FakeLibusb fake;
        LibusbUsbManager usb(FakeLibusb::api(), m_settings);
        fake.attach(c.spec);
        // Success is handled apart, because the search for an empty part below would accept any
        // text.
        if (c.part.empty()) {
            UsbDevice device(usb, "usb:1-2:5");
            EXPECT_EQ(device.interfaces().size(), 1u) << c.name;
            continue;
        }
        const std::string text = thrownText([&] { UsbDevice(usb, "usb:1-2:5"); });
        EXPECT_TRUE(contains(text, c.part)) << c.name << ": " << text;
        // After a failed open the fake must count no handle, no claimed interface and no wrong
        // call, whichever stage failed.
        EXPECT_EQ(fake.openHandles(), 0) << c.name;
        EXPECT_TRUE(fake.claimedInterfaces().empty()) << c.name;
        EXPECT_EQ(fake.misuses(), 0) << c.name;
    }
}

// Eight reads share one endpoint, and the n-th completion has to reach the n-th read and its
// buffer. Different lengths and fill values make a swapped or shifted result visible.
TEST_F(LibusbBackend, ReadsCompleteInIssueOrderIntoTheirOwnBuffers) {
    auto device = attachAndOpen();
    constexpr int kReads = 8;
    // Filled with 0xAA below, a value that none of the completions deliver, so a byte that was not
    // written can be told from one that was.
    std::array<std::array<uint8_t, 512>, kReads> buffers{};
    for (auto& buffer : buffers)
        buffer.fill(0xAA);
    std::vector<std::shared_ptr<IAsyncResult>> reads;
    for (auto& buffer : buffers)
        reads.push_back(device->readAsync(0x11, buffer.data(), 512));
    // The completions are scripted by endpoint, not by read, so all eight transfers have to be
    // queued before the first one is handed out.
    ASSERT_TRUE(m_fake.waitForPending(0x81, kReads));
    // Read i gets i + 1 bytes of value i, so read 3 gets four bytes of 3. Read 2 gets an empty
    // packet, which must end it with a count of 0 without shifting the reads after it.
    for (uint8_t i = 0; i < kReads; ++i)
        m_fake.complete(0x81, i == 2 ? Bytes{} : Bytes(i + 1u, static_cast<uint8_t>(i)));
    for (uint8_t i = 0; i < kReads; ++i) {
        const uint32_t expected = i == 2 ? 0 : i + 1u;
        EXPECT_EQ(reads[i]->wait(), expected) << "read " << int(i);
        for (uint32_t b = 0; b < expected; ++b)
            EXPECT_EQ(buffers[i][b], i);
        EXPECT_EQ(buffers[i][expected], 0xAA) << "nothing past the transfer is written";
    }
    // To libusb a time-out of 0 means unlimited.
    EXPECT_EQ(m_fake.submittedTimeouts(0x81), std::vector<unsigned int>(kReads, 0u))
        << "reads wait without a limit";
}

// An empty packet is a valid result in both directions: the read ends with 0 and leaves its buffer
// alone, and a write of length 0 still reaches the device.
TEST_F(LibusbBackend, ZeroLengthTransfers) {
    auto device = attachAndOpen();
    std::array<uint8_t, 512> buffer{};
    buffer.fill(0x55);
    auto read = device->readAsync(0x11, buffer.data(), 512);
    m_fake.complete(0x81, {});
    EXPECT_EQ(read->wait(), 0u);
    EXPECT_EQ(buffer[0], 0x55);

    const uint8_t data[] = {1, 2, 3};
    EXPECT_EQ(device->write(0x10, data, 0), 0u);
    EXPECT_EQ(device->write(0x10, data, 3), 3u);
    // With a length of 0 the data pointer may be null.
    EXPECT_EQ(device->write(0x10, nullptr, 0), 0u);
    EXPECT_EQ(m_fake.writes(0x01), (std::vector<Bytes>{{}, {1, 2, 3}, {}}))
        << "a write of 0 bytes is one zero-length packet";
}

TEST_F(LibusbBackend, AWriteTheDeviceDoesNotTakeFailsAfterItsTimeOut) {
    // Has to come before attachAndOpen(), which builds the manager from these settings.
    m_settings.writeTimeout = 30ms;
    auto device = attachAndOpen();
    // The write stays in flight until its time-out ends it.
    m_fake.setAutoCompleteWrites(false);
    const uint8_t data[] = {7};
    const std::string text = thrownText([&] { device->write(0x10, data, 1); });
    EXPECT_TRUE(contains(text, "\tfunction: OndrixUsbLibrary::LibusbAsyncResult::wait\n")) << text;
    EXPECT_TRUE(contains(text, "\tmessage: LIBUSB_TRANSFER_TIMED_OUT")) << text;
    // The 30 ms are handed to libusb as the transfer's own time-out, so it is libusb that ends the
    // transfer and wait() that reports it.
    EXPECT_EQ(m_fake.submittedTimeouts(0x01), std::vector<unsigned int>{30});
    EXPECT_TRUE(m_fake.writes(0x01).empty());
    // The device goes on: the next write that is taken answers its count.
    m_fake.setAutoCompleteWrites(true);
    EXPECT_EQ(device->write(0x10, data, 1), 1u);
}

// Failures surface in two places. A transfer that was accepted and then failed throws from wait()
// with its LIBUSB_TRANSFER status, while one that libusb refuses at submission throws from
// readAsync() with a LIBUSB_ERROR name.
TEST_F(LibusbBackend, TransferFailuresCarryLibusbNames) {
    auto device = attachAndOpen();
    uint8_t buffer[512];
    struct Case {
        const char* name;
        std::function<void()> end;
        const char* message;
    };
    // The last row completes a 512-byte read with 513 bytes, one more than its buffer holds, so it
    // has to end as an overflow and not as a shortened success.
    for (const Case& c :
         {Case{"stall", [&] { m_fake.fail(0x81, LIBUSB_TRANSFER_STALL); }, "LIBUSB_TRANSFER_STALL"},
          Case{"error", [&] { m_fake.fail(0x81, LIBUSB_TRANSFER_ERROR); }, "LIBUSB_TRANSFER_ERROR"},
          Case{"more than asked for", [&] { m_fake.complete(0x81, Bytes(513, 1)); },
               "LIBUSB_TRANSFER_OVERFLOW"}}) {
        auto read = device->readAsync(0x11, buffer, 512);
        c.end();
        EXPECT_EQ(messageOf(thrownText([&] { read->wait(); })), c.message) << c.name;
    }
    m_fake.failNextSubmit(LIBUSB_ERROR_NO_MEM);
    const std::string text = thrownText([&] { device->readAsync(0x11, buffer, 512); });
    EXPECT_TRUE(contains(text, "\tfunction: OndrixUsbLibrary::LibusbUsbDeviceImpl::readAsync\n")) << text;
    EXPECT_TRUE(contains(text, "\tmessage: LIBUSB_ERROR_NO_MEM")) << text;
    // The count also covers the reads that ended in the loop above.
    EXPECT_TRUE(eventually([&] { return m_fake.liveTransfers() == 0; })) << "a refused transfer is freed";
}

// Reads already submitted end with the transfer status for a missing device, while a read started
// after the unplugging is refused at submission with the error code. Closing must still work then
// and release the handle.
TEST_F(LibusbBackend, UnpluggingEndsTheReadsInFlight) {
    auto device = attachAndOpen();
    uint8_t buffer[512];
    auto first = device->readAsync(0x11, buffer, 512);
    auto second = device->readAsync(0x11, buffer, 512);
    // The id attach() gave to the fixture's first device; attachAndOpen() does not return it.
    m_fake.detach(1);
    for (auto* read : {&first, &second})
        EXPECT_TRUE(contains(thrownText([&] { (*read)->wait(); }), "\tmessage: LIBUSB_TRANSFER_NO_DEVICE"));
    EXPECT_TRUE(
        contains(thrownText([&] { device->readAsync(0x11, buffer, 512); }), "LIBUSB_ERROR_NO_DEVICE"));
    device->close();
    EXPECT_EQ(m_fake.openHandles(), 0);
    EXPECT_EQ(m_fake.misuses(), 0);
}

TEST_F(LibusbBackend, DirectionAndEndpointChecksOfTheDevice) {
    m_fake.attach({});
    // Opens through the manager directly, without a UsbDevice around it, so the checks seen here
    // are those of the libusb implementation.
    auto impl = manager().openDevice("usb:1-2:5");
    uint8_t buffer[8] = {};
    struct Case {
        const char* name;
        std::function<void()> start;
        const char* part;
    };
    // Keys 0x10 and 0x11 exist but are used in the wrong direction. Keys 0x21 and 0x50 have the
    // right direction for their call but name endpoints 2 and 5, which the device does not have.
    for (const Case& c :
         {Case{"read on an out endpoint", [&] { impl->readAsync(0x10, buffer, 8); },
               "\tfunction: OndrixUsbLibrary::LibusbUsbDeviceImpl::readAsync\n\tline: "},
          Case{"write on an in endpoint", [&] { impl->writeAsync(0x11, buffer, 8); },
               "\tfunction: OndrixUsbLibrary::LibusbUsbDeviceImpl::writeAsync\n\tline: "},
          Case{"read on an endpoint the device lacks", [&] { impl->readAsync(0x21, buffer, 8); },
               "has no bulk endpoint with key 0x21"},
          Case{"write on an endpoint the device lacks", [&] { impl->writeAsync(0x50, buffer, 8); },
               "has no bulk endpoint with key 0x50"}}) {
        const std::string text = thrownText(c.start);
        EXPECT_TRUE(contains(text, c.part)) << c.name << ": " << text;
    }
    EXPECT_TRUE(contains(thrownText([&] { impl->readAsync(0x10, buffer, 8); }),
                         "\tmessage: Wrong USB endpoint direction"));
    // The bad calls are refused before anything is submitted, so no transfer is left behind.
    EXPECT_EQ(m_fake.pendingTotal(), 0u);
    EXPECT_EQ(m_fake.misuses(), 0);
}

// The arguments after the request are buffer, length, value and index, an order that differs from
// libusb's own, so the recorded fields are checked one by one.
TEST_F(LibusbBackend, ControlTransfers) {
    auto device = attachAndOpen();
    m_fake.setControlReply({1, 2, 3, 4, 5, 6});
    std::array<uint8_t, 4> in{};
    // Bit 7 of the request type is set in 0xC0, which makes this a transfer from the device. The
    // reply is six bytes long but four were asked for, so four are returned and stored. The 0x40
    // requests below go the other way.
    EXPECT_EQ(device->controlTransfer(0xC0, 0x01, in.data(), 4, 0x1234, 0x0005), 4u);
    EXPECT_EQ(in, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    uint8_t out[] = {9, 8};
    EXPECT_EQ(device->controlTransfer(0x40, 0x02, out, 2, 0x0001, 0x0000), 2u);
    EXPECT_EQ(device->controlTransfer(0x40, 0x03, nullptr, 0, 0, 0), 0u);

    const auto controls = m_fake.controls();
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0].requestType, 0xC0);
    EXPECT_EQ(controls[0].request, 0x01);
    EXPECT_EQ(controls[0].value, 0x1234);
    EXPECT_EQ(controls[0].index, 0x0005);
    EXPECT_EQ(controls[0].length, 4);
    EXPECT_EQ(controls[1].data, (Bytes{9, 8}));
    EXPECT_EQ(controls[2].length, 0);
    // Control transfers run on endpoint 0, each with a limit of 1000 ms.
    EXPECT_EQ(m_fake.submittedTimeouts(0x00), std::vector<unsigned int>(3, 1000u));
}

// Close has to wake threads blocked in a read or a write, and the handle may be closed only after
// libusb has returned the transfers. The eight held reads, one dropped read and one write cover
// the different owners a transfer can have.
TEST_F(LibusbBackend, CloseEndsEveryWaitAndFreesNothingInFlight) {
    auto device = attachAndOpen();
    m_fake.setAutoCompleteWrites(false);
    constexpr int kReads = 8;
    std::array<std::array<uint8_t, 512>, kReads> buffers{};
    std::vector<std::shared_ptr<IAsyncResult>> reads;
    for (auto& buffer : buffers)
        reads.push_back(device->readAsync(0x11, buffer.data(), 512));
    // One more, dropped while in flight: its transfer must outlive it until libusb hands it back.
    { auto dropped = device->readAsync(0x11, buffers[0].data(), 512); }
    const uint8_t data[] = {1, 2, 3};
    auto writer =
        std::async(std::launch::async, [&] { return thrownText([&] { device->write(0x10, data, 3); }); });
    // Without this wait close could run before the writer has submitted, and the write would fail
    // with " is closed" instead of being cancelled.
    ASSERT_TRUE(m_fake.waitForPending(0x01, 1));
    std::vector<std::future<std::string>> waiters;
    // The thread captures the shared pointer by value and so keeps its result alive. It does not
    // matter whether it reaches wait() before or after the close: the cancelled status is kept in
    // the result.
    for (auto& read : reads)
        waiters.push_back(
            std::async(std::launch::async, [read] { return thrownText([&] { read->wait(); }); }));

    device->close();
    EXPECT_TRUE(contains(writer.get(), "\tmessage: LIBUSB_TRANSFER_CANCELLED"));
    for (auto& waiter : waiters)
        EXPECT_TRUE(contains(waiter.get(), "\tmessage: LIBUSB_TRANSFER_CANCELLED"));
    EXPECT_EQ(m_fake.pendingTotal(), 0u);
    EXPECT_EQ(m_fake.freedInFlight(), 0);
    EXPECT_EQ(m_fake.misuses(), 0) << "the handle was closed with nothing in flight";
    EXPECT_EQ(m_fake.openHandles(), 0);
    EXPECT_TRUE(m_fake.claimedInterfaces().empty());

    // After the close, new transfers are refused with a message of the library's own, before they
    // reach libusb.
    EXPECT_TRUE(contains(thrownText([&] { device->readAsync(0x11, buffers[0].data(), 512); }), " is closed"));
    EXPECT_TRUE(contains(thrownText([&] { device->write(0x10, data, 3); }), " is closed"));
    // Closing a second time is allowed and does nothing harmful to the counts checked at the end.
    device->close();
    reads.clear();
    device.reset();
    EXPECT_EQ(m_fake.liveTransfers(), 0);
}

TEST_F(LibusbBackend, CloseReturnsOnlyOnceTheTransfersItOwnedAreFreed) {
    // The transfers of dropped results belong to the device alone; their completions free them on
    // the event thread, and close must not return before that has happened. The window is short,
    // so it is tried many times.
    auto device = attachAndOpen();
    // The path stays valid while the device is attached, so each round can open it again without a
    // new listing.
    const std::string path = device->path();
    device.reset();
    uint8_t buffer[512];
    for (int round = 0; round < 200; ++round) {
        UsbDevice opened(manager(), path);
        // The returned result is discarded at once, which leaves the transfer to the device.
        for (int i = 0; i < 4; ++i)
            opened.readAsync(0x11, buffer, sizeof buffer);
        opened.close();
        // Checked directly after close, without polling: waiting here would hide a close that
        // returns too early.
        ASSERT_EQ(m_fake.liveTransfers(), 0) << "round " << round;
    }
    EXPECT_EQ(m_fake.freedInFlight(), 0);
}

TEST_F(LibusbBackend, ADroppedReadIsCancelledAndFreedOnlyWhenLibusbHandsItBack) {
    auto device = attachAndOpen();
    uint8_t buffer[512];
    { auto dropped = device->readAsync(0x11, buffer, 512); }
    // Dropping the result only asks for the cancellation. The transfer is freed later, when its
    // completion is handled, so the count has to be polled.
    EXPECT_TRUE(eventually([&] { return m_fake.liveTransfers() == 0; }));
    EXPECT_EQ(m_fake.pending(0x81), 0u);
    EXPECT_EQ(m_fake.freedInFlight(), 0);
    // The next read is the next one to complete.
    auto read = device->readAsync(0x11, buffer, 512);
    // The data must go to the new read. Had the dropped one stayed queued, it would have taken
    // this completion and the wait below would not end.
    m_fake.complete(0x81, {42});
    EXPECT_EQ(read->wait(), 1u);
    EXPECT_EQ(buffer[0], 42);
}

// The device shares ownership of the libusb context with the manager, so the context ends with
// whichever goes last. A result holds what wait() needs itself and can still be asked after both
// are gone.
TEST_F(LibusbBackend, ResultsOutliveTheirDeviceAndManager) {
    auto device = attachAndOpen();
    uint8_t buffer[512];
    auto read = device->readAsync(0x11, buffer, 512);
    dropManager();
    EXPECT_FALSE(m_fake.exited()) << "an open device keeps libusb and its event thread";
    m_fake.complete(0x81, {5});
    EXPECT_EQ(read->wait(), 1u);
    auto pending = device->readAsync(0x11, buffer, 512);
    // Cancels the pending read and releases the last owner of the context, so libusb has been shut
    // down by the time the destructor returns.
    device.reset();
    EXPECT_TRUE(m_fake.exited());
    EXPECT_TRUE(contains(thrownText([&] { pending->wait(); }), "LIBUSB_TRANSFER_CANCELLED"));
    read.reset();
    pending.reset();
    EXPECT_EQ(m_fake.liveTransfers(), 0);
    EXPECT_EQ(m_fake.misuses(), 0);
}

TEST_F(LibusbBackend, ArrivalsAndRemovalsNotifyOncePerChangeOnTheNotificationThread) {
    // With libusb's hot-plug events (raised on its event thread) and without them (compared by
    // the notification thread).
    for (const bool hotplug : {true, false}) {
        FakeLibusb fake;
        // Set before the manager is built, so that the manager finds the capability in its
        // intended state.
        fake.setHotplugCapability(hotplug);
        LibusbSettings settings;
        settings.pollInterval = 10ms;
        LibusbUsbManager usb(FakeLibusb::api(), settings);
        // Present (and its arrival handled by libusb) before the watching starts: part of the
        // first enumeration.
        fake.attach({});
        // The fake counts handled arrivals and removals in both modes. This is event 1; the second
        // device's arrival and removal are 2 and 3, and the other vendor's arrival is 4, the
        // number waited for below.
        ASSERT_TRUE(eventually([&] { return fake.hotplugEventsHandled() == 1; }));
        CountingObserver observer;
        usb.addObserver(&observer);
        EXPECT_EQ(fake.hotplugRegistrations(), hotplug ? 1 : 0);
        if (hotplug) {
            EXPECT_EQ(fake.hotplugVendorId(), std::optional<int>(kVendor))
                << "filtered by the configured vendor id";
        }

        FakeDeviceSpec second;
        second.address = 9;
        const int id = fake.attach(second);
        ASSERT_TRUE(observer.waitFor(1));
        fake.detach(id);
        ASSERT_TRUE(observer.waitFor(2));
        FakeDeviceSpec other;
        other.vendorId = 0x4321;
        fake.attach(other);
        // Let the other vendor's arrival be seen (delivered, or two polls gone by: the second
        // began after it), then post a round of our own: it comes after anything the arrival
        // caused.
        if (hotplug) {
            ASSERT_TRUE(eventually([&] { return fake.hotplugEventsHandled() == 4; }));
        } else {
            // A poll already under way may have taken its list before the arrival, so one more
            // list proves nothing.
            const int listsBefore = fake.deviceListsTaken();
            ASSERT_TRUE(eventually([&] { return fake.deviceListsTaken() >= listsBefore + 2; }));
        }
        usb.postDevicesChanged();
        ASSERT_TRUE(observer.waitFor(3));
        // The three are the arrival, the removal and the round posted by the test. A notification
        // for the other vendor's device would have come before the posted one and made it four.
        EXPECT_EQ(observer.count(), 3) << "once per change, and nothing for another vendor's device";

        if (hotplug) {
            EXPECT_EQ(fake.hotplugThread(), fake.eventThread());
        }
        for (const auto& thread : observer.threads()) {
            EXPECT_NE(thread, fake.eventThread()) << "observers are never told on the event thread";
            EXPECT_NE(thread, std::this_thread::get_id());
        }
        // With the last observer gone the manager stops watching and gives its hot-plug
        // registration back.
        usb.removeObserver(&observer);
        EXPECT_EQ(fake.hotplugRegistrations(), 0);
        EXPECT_FALSE(usb.isListening());
    }
}

// Watching starts with the first observer and stops with the last. Twenty rounds repeat the start
// and stop, to catch a registration or thread left over from the round before.
TEST_F(LibusbBackend, ObserversComeAndGo) {
    for (const bool hotplug : {true, false}) {
        FakeLibusb fake;
        fake.setHotplugCapability(hotplug);
        LibusbSettings settings;
        settings.pollInterval = 5ms;
        LibusbUsbManager usb(FakeLibusb::api(), settings);
        EXPECT_EQ(usb.hasHotplug(), hotplug);
        for (int round = 0; round < 20; ++round) {
            CountingObserver a, b;
            usb.addObserver(&a);
            usb.addObserver(&b);
            // Two observers share one registration; removing the first of them must not end the
            // watching for the other.
            EXPECT_EQ(fake.hotplugRegistrations(), hotplug ? 1 : 0);
            usb.removeObserver(&a);
            EXPECT_TRUE(usb.isListening());
            usb.removeObserver(&b);
            EXPECT_FALSE(usb.isListening());
            EXPECT_EQ(fake.hotplugRegistrations(), 0);
        }
        // Destroyed while listening: the watching stops with it.
        CountingObserver left;
        usb.addObserver(&left);
    }
}

TEST_F(LibusbBackend, CloseGivesUpOnTransfersLibusbNeverHandsBack) {
    // A controller that never returns cancelled transfers: close must still end, and what libusb
    // still owns stays allocated. That fake, and the context, are kept for the rest of the run.
    static FakeLibusb* const fake = new FakeLibusb();
    fake->setIgnoreCancel(true);
    LibusbSettings settings;
    // Shortens the wait for transfers that do not come back, so that the test ends quickly.
    settings.closeTimeout = 50ms;
    static LibusbUsbManager* const usb = new LibusbUsbManager(FakeLibusb::api(), settings);
    fake->attach({});
    UsbDevice device(*usb, "usb:1-2:5");
    uint8_t buffer[512];
    auto read = device.readAsync(0x11, buffer, 512);
    device.close();
    // The result is ended by close itself, since no completion will arrive. Without that, a thread
    // in wait() would hang for good.
    EXPECT_TRUE(
        contains(thrownText([&] { read->wait(); }), "The device was closed while the transfer did not end"));
    // Memory and handle are deliberately left alone: freeing a transfer or closing the handle
    // while libusb still uses them would be worse than keeping them.
    EXPECT_EQ(fake->freedInFlight(), 0);
    EXPECT_EQ(fake->openHandles(), 1) << "the handle is not closed under libusb's transfers";
    EXPECT_EQ(fake->misuses(), 0);
}

TEST(LibusbNoHardware, TheProcessManagerIsTheLibusbBackend) {
    TestSupport::ScopedEnvironment environment;
    // Removes a choice made in the surrounding environment, so the default backend is the one
    // examined.
    environment.unset("ONDRIX_USB_BACKEND");
    EXPECT_NE(dynamic_cast<LibusbUsbManager*>(&UsbManager::instance()), nullptr);
}

namespace {

// Denies the hot-plug capability alone and passes other questions on to the installed libusb,
// which forces the manager to poll.
int noHotplug(uint32_t capability) {
    return capability == LIBUSB_CAP_HAS_HOTPLUG ? 0 : ::libusb_has_capability(capability);
}

LibusbApi systemApiWithoutHotplug() {
    // A copy, so replacing the function below leaves the table returned by systemLibusbApi()
    // unchanged.
    LibusbApi api = systemLibusbApi();
    api.hasCapability = &noHotplug;
    return api;
}

} // namespace

// Runs the real library twice, with the capabilities it reports and with hot-plug denied, so both
// ways of watching are started and stopped on the installed libusb.
TEST(LibusbNoHardware, ComesUpListsNothingAndGoesDown) {
    // Static, so the function table outlives the managers built over it.
    static const LibusbApi withoutHotplug = systemApiWithoutHotplug();
    for (const LibusbApi* api : {&systemLibusbApi(), &withoutHotplug}) {
        LibusbSettings settings;
        settings.pollInterval = 10ms;
        LibusbUsbManager usb(*api, settings);
        EXPECT_TRUE(usb.getDevices(kDefaultUsbVendorId, 0).empty());
        for (int round = 0; round < 3; ++round) {
            CountingObserver observer;
            usb.addObserver(&observer);
            EXPECT_TRUE(usb.isListening());
            // About three poll intervals, long enough for a false change to be noticed when
            // polling.
            std::this_thread::sleep_for(30ms);
            usb.removeObserver(&observer);
            EXPECT_FALSE(usb.isListening());
            EXPECT_EQ(observer.count(), 0) << "no device came or went";
        }
        EXPECT_EQ(thrownText([&] {
                      UsbDevice(usb, "usb:1-1:1").path();
                  }).rfind("Exception:\n\tfile: usb/Libusb/LibusbUsbManager.cpp\n", 0),
                  0u);
        // Two spaces follow "message:": one from the layout of the failure text and one that
        // begins the message itself.
        EXPECT_TRUE(contains(thrownText([&] { UsbDevice(usb, "usb:1-1:1").path(); }),
                             "\tmessage:  Open device error: usb:1-1:1 not found."));
    }
}
