// ondrix-usb-list over the scripted libusb: what it lists for the configured vendor, for another
// vendor and for every device; devices it may not open or cannot use; the node tree of devices
// that say nothing; bad arguments. Over the backend ONDRIX_USB_BACKEND names: the simulated
// devices with their node tree.

#include "tools/UsbList.h"
#include "support/FakeLibusb.h"
#include "support/TemporaryDataFolder.h"
#include "usb/Libusb/LibusbUsbManager.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

using namespace OndrixUsbLibrary;
using namespace Ondrix::DeviceNetwork::Testing;

namespace {

// What one run leaves behind: the exit code and the text of both streams, kept apart so that a
// test can tell a listing from a complaint.
struct Listing {
    int code;
    std::string out, err;
};

// Runs the tool in-process over the scripted libusb. Device ids read usb:1-2:N with the spec's
// address as N, so devices attached together need distinct addresses; a default spec has 5.
class UsbList : public ::testing::Test {
protected:
    // The id is hexadecimal: it matches devices printed as vendor 1234, where a decimal 1234 would
    // print as 04d2. The body runs after the members are built, so the manager exists before the
    // variable is set.
    UsbList() { m_environment.set("ONDRIX_USB_VENDOR_ID", "1234"); }

    Listing list(const std::vector<std::string>& arguments) {
        // Fresh streams for every run let the tests compare the whole text even when they list
        // several times.
        std::ostringstream out, err;
        const int code = runUsbList(m_manager, arguments, out, err);
        return {code, out.str(), err.str()};
    }

    // A device of the configured vendor that this user may not open.
    void attachLocked(uint8_t address) {
        FakeDeviceSpec locked;
        locked.address = address;
        locked.openError = LIBUSB_ERROR_ACCESS;
        m_fake.attach(locked);
    }

    // Destruction runs upwards from the last member: the manager goes while the fake libusb still
    // exists, and the environment goes last.
    TestSupport::ScopedEnvironment m_environment;
    FakeLibusb m_fake;
    LibusbUsbManager m_manager{FakeLibusb::api()};
};

} // namespace

TEST_F(UsbList, ListsDevicesInterfacesAndEndpoints) {
    FakeDeviceSpec tracker;
    // The key printed for an endpoint holds its number in the high digit and its direction in the
    // low one: 0x81 is number 1, in, so 0x11; 0x02 is number 2, out, so 0x20.
    tracker.interfaces = {FakeInterface{0, 0xFF, 0x01, {{0x81, 512}, {0x02, 64}}}};
    m_fake.attach(tracker);
    attachLocked(6);
    FakeDeviceSpec broken;
    broken.address = 7;
    // A packet size of 0 lies outside 1 to 1024. The device still opens, so it shows access yes,
    // but the reason stands in place of its interfaces and the exit code stays 0.
    broken.interfaces = {FakeInterface{0, 0xFF, 0, {{0x81, 0}}}};
    m_fake.attach(broken);
    FakeDeviceSpec other;
    other.vendorId = 0x4321;
    other.productId = 0x00AB;
    other.deviceClass = LIBUSB_CLASS_HID;
    other.address = 8;
    // With no interfaces and a class that is not vendor-specific, this device comes down to a
    // single line, its product padded to 00ab.
    other.interfaces = {};
    m_fake.attach(other);

    const Listing ours = list({});
    EXPECT_EQ(ours.code, 0);
    EXPECT_EQ(
        ours.out,
        "usb:1-2:5  vendor 1234 product 0001  vendor-specific  access: yes\n"
        "  interface 0, class ff, subclass 01\n"
        "    bulk in  endpoint 0x81 (key 0x11), max packet 512\n"
        "    bulk out endpoint 0x02 (key 0x20), max packet 64\n"
        "usb:1-2:6  vendor 1234 product 0001  vendor-specific  access: no (LIBUSB_ERROR_ACCESS)\n"
        "  interface 0, class ff, subclass 00\n"
        "    bulk in  endpoint 0x81 (key 0x11), max packet 512\n"
        "    bulk out endpoint 0x01 (key 0x10), max packet 512\n"
        "usb:1-2:7  vendor 1234 product 0001  vendor-specific  access: yes\n"
        "  cannot be used: Bulk endpoint 0x81 reports a maximum packet size of 0; it must be 1 to 1024\n");
    EXPECT_EQ(m_fake.openHandles(), 0) << "the access probe closes what it opened";
    EXPECT_TRUE(m_fake.claimedInterfaces().empty()) << "listing claims nothing";

    // The argument wins over the environment's vendor id; comparing the whole text also shows that
    // the three devices of vendor 1234 are left out.
    EXPECT_EQ(list({"--vendor", "0x4321"}).out, "usb:1-2:8  vendor 4321 product 00ab  access: yes\n");
    const Listing all = list({"--all"});
    // The space after the address keeps a longer one, such as 50, from matching.
    EXPECT_NE(all.out.find("usb:1-2:5 "), std::string::npos);
    EXPECT_NE(all.out.find("usb:1-2:8 "), std::string::npos);
}

TEST_F(UsbList, SaysWhenNothingIsAttached) {
    EXPECT_EQ(list({}).out,
              "No USB device with vendor id 1234 is attached (set ONDRIX_USB_VENDOR_ID or use --vendor).\n");
    EXPECT_EQ(list({"--all"}).out, "No USB device is attached.\n");
}

TEST_F(UsbList, TreeOfDevicesThatSayNothingClosesWhatItOpened) {
    m_fake.attach(FakeDeviceSpec{});
    attachLocked(6);
    FakeDeviceSpec other;
    other.vendorId = 0x4321;
    other.address = 8;
    m_fake.attach(other);

    // No node ever completes here, so the wait runs its full second. The locked device and the
    // other vendor's get no nodes line at all, even with --all.
    const Listing listing = list({"--all", "--tree", "--wait", "1"});
    EXPECT_EQ(listing.code, 0) << listing.err;
    EXPECT_EQ(listing.out,
              "usb:1-2:5  vendor 1234 product 0001  vendor-specific  access: yes\n"
              "  interface 0, class ff, subclass 00\n"
              "    bulk in  endpoint 0x81 (key 0x11), max packet 512\n"
              "    bulk out endpoint 0x01 (key 0x10), max packet 512\n"
              "  nodes: none connected within 1 s\n"
              "usb:1-2:6  vendor 1234 product 0001  vendor-specific  access: no (LIBUSB_ERROR_ACCESS)\n"
              "  interface 0, class ff, subclass 00\n"
              "    bulk in  endpoint 0x81 (key 0x11), max packet 512\n"
              "    bulk out endpoint 0x01 (key 0x10), max packet 512\n"
              "usb:1-2:8  vendor 4321 product 0001  vendor-specific  access: yes\n"
              "  interface 0, class ff, subclass 00\n"
              "    bulk in  endpoint 0x81 (key 0x11), max packet 512\n"
              "    bulk out endpoint 0x01 (key 0x10), max packet 512\n")
        << "another vendor's device is listed, never opened for a tree";
    // Without this the zero counts below would also hold for a run that had opened nothing.
    EXPECT_GT(m_fake.detachRequests(), 0) << "the tree's network opened the device";
    EXPECT_EQ(m_fake.openHandles(), 0);
    EXPECT_TRUE(m_fake.claimedInterfaces().empty());
    EXPECT_EQ(m_fake.liveTransfers(), 0) << "the network's reads were cancelled and freed";
    // libusb requires a cancelled transfer to complete before it is freed, so a live count of zero
    // is not enough: the order matters too.
    EXPECT_EQ(m_fake.freedInFlight(), 0);
    EXPECT_EQ(m_fake.misuses(), 0);
}

// The first element spells out its type because the loop cannot deduce one from nested braces
// alone. 0x12345 does not fit a 16-bit vendor id, 0 and 61 fall just outside the accepted seconds,
// and --wait needs --tree.
TEST_F(UsbList, BadArguments) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--vendor"},
                                                      {"--vendor", "12345"},
                                                      {"--vendor", "xyz"},
                                                      {"--tree", "--wait"},
                                                      {"--tree", "--wait", "0"},
                                                      {"--tree", "--wait", "61"},
                                                      {"--tree", "--wait", "1.5"},
                                                      {"--wait", "3"},
                                                      {"extra"}}) {
        const Listing listing = list(arguments);
        EXPECT_EQ(listing.code, 2) << arguments[0];
        // Even with nothing attached a listing prints a line, so empty output shows that the
        // arguments were refused before any listing began.
        EXPECT_TRUE(listing.out.empty());
        EXPECT_NE(listing.err.find("usage: ondrix-usb-list"), std::string::npos);
    }
    EXPECT_EQ(list({"--help"}).code, 0);
}

TEST_F(UsbList, FollowsTheConfiguredBackend) {
    m_environment.set("ONDRIX_USB_BACKEND", "simulator");
    // A configuration set in the caller's environment would replace the default device that the
    // expected text describes. The fixture's fake and manager play no part in this test.
    m_environment.unset("ONDRIX_SIMULATOR_CONFIG");
    std::ostringstream out, err;
    EXPECT_EQ(runUsbListOverConfiguredBackend({"--tree", "--wait", "10"}, out, err), 0) << err.str();
    // The default simulated device: a root node and its child; uids differ from run to run.
    const std::string listing = out.str();
    const std::string head = "sim:1  vendor 1234 product 0000  vendor-specific  access: yes\n"
                             "  interface 0, class ff, subclass 00\n"
                             "    bulk in  endpoint 0x81 (key 0x11), max packet 512\n"
                             "    bulk out endpoint 0x01 (key 0x10), max packet 512\n"
                             "  nodes:\n"
                             "    node 1  uid ";
    // The comparison stops right before the first uid. A listing shorter than the head makes
    // substr return less, which fails the check without throwing.
    EXPECT_EQ(listing.substr(0, head.size()), head) << listing;
    // The leading line break pins the indent: six spaces put node 2 one level below node 1, which
    // has four; a sibling would not match.
    EXPECT_NE(listing.find("\n      node 2  uid "), std::string::npos) << listing;

    // An unknown backend name is reported by an exception, not by an exit code as bad arguments
    // are.
    m_environment.set("ONDRIX_USB_BACKEND", "floppy");
    EXPECT_THROW(runUsbListOverConfiguredBackend({}, out, err), std::runtime_error);
}
