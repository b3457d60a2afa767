/*
 * Builds a text listing of attached USB devices and, on request, of the nodes behind them. Both
 * entry points wrap a backend in a UsbListing adapter and hand it to listDevices, which parses the
 * arguments, describes the devices, and only then runs a network over the ids chosen for the tree.
 * Access is probed and interfaces are read before that network claims the devices, so the probes
 * do not meet our own claims. Each device's text is built up front and printed at the end together
 * with its nodes, matched by device path.
 */
#include "tools/UsbList.h"

#include "network/Network.h"
#include "tools/NodeTreeListing.h"
#include "transport/PhysicalDevice.h"
#include "usb/Libusb/LibusbUsbManager.h"
#include "usb/Simulator/SimulatorUsbManager.h"
#include "usb/UsbFailure.h"
#include "usb/UsbManager.h"
#include "usb/UsbSettings.h"

#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <variant>

namespace OndrixUsbLibrary {

namespace {

constexpr const char* kUsage =
    "usage: ondrix-usb-list [--vendor <hex id>] [--all] [--tree [--wait <seconds>]]\n"
    "Lists the attached USB devices of the tracking devices' vendor (ONDRIX_USB_VENDOR_ID), their\n"
    "interfaces and bulk endpoints, and whether this user may open them. The devices come from the\n"
    "backend ONDRIX_USB_BACKEND names, as for the program: libusb (the default) or simulator.\n"
    "  --vendor <hex id>  another vendor id\n"
    "  --all              every attached device\n"
    "  --tree             also the nodes behind each device of the vendor id that this user may\n"
    "                     open; the devices are opened and claimed meanwhile, so close the\n"
    "                     program first\n"
    "  --wait <seconds>   how long --tree waits for the nodes to connect (1 to 60, default 5)\n";

// The node tree is complete once it has not changed for this long.
constexpr std::chrono::milliseconds kTreeSettle{1000};
// parseSeconds and its error text use this bound, but kUsage repeats the 60 by hand, and a bound
// of three digits would also need the length check in parseSeconds widened.
constexpr int kMaxTreeWaitSeconds = 60;
// Longer than a device's close takes (its transfers are cancelled within two seconds).
constexpr std::chrono::milliseconds kTeardownWait{5000};

// Accepts one or two decimal digits and nothing else, so signs, spaces and units are refused: "60"
// gives 60 and "05" gives 5, while "0", "61" and "5s" give nullopt.
std::optional<int> parseSeconds(const std::string& text) {
    if (text.empty() || text.size() > 2 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Cannot throw: the check above leaves one or two digits, so the value lies between 0 and 99.
    const int seconds = std::stoi(text);
    if (seconds < 1 || seconds > kMaxTreeWaitSeconds)
        return std::nullopt;
    return seconds;
}

// If describing the nodes throws, settled may already be true while lines is still empty, so
// readers must look at failure first, as printDevices does.
struct NodeTrees {
    std::map<std::string, std::vector<std::string>> lines;
    bool settled = false;
    std::string failure;
};

// Runs a network over the ids for at most `wait` and reads the nodes it found behind each device.
NodeTrees readNodeTrees(AbstractUsbManager& manager,
                        const std::vector<Ondrix::DeviceNetwork::UsbDeviceId>& ids,
                        std::chrono::seconds wait) {
    NodeTrees trees;
    try {
        // This reference ends with the try block, also after an exception, so the wait for
        // teardowns below starts only once it has been let go.
        auto network =
            Ondrix::InterfaceContract::makeInterfaced<Ondrix::DeviceNetwork::Network>(ids, manager);
        // A false result does not stop the run: the nodes found by then are still read, and
        // printDevices adds a note.
        trees.settled = Ondrix::DeviceNetwork::waitForSettledNodeTree(*network, wait, kTreeSettle);
        trees.lines = Ondrix::DeviceNetwork::describeNodeTrees(*network);
    } catch (const std::exception& e) {
        trees.failure = usbFailureMessage(e.what());
    }
    // A device held by a node's task may be torn down on the reaper after the network has gone;
    // its threads end, and its device is closed, before the manager can go.
    Ondrix::DeviceNetwork::PhysicalDevice::waitUntilNoneLive(kTeardownWait);
    return trees;
}

// Pads with zeros to at least the given number of digits and does not cut longer values: hex(0x5,
// 2) gives "05" and hex(0x1a2b, 2) gives "1a2b".
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

void writeEndpoints(std::ostream& out, const char* direction, const std::vector<UsbEndpointInfo>& endpoints) {
    for (const UsbEndpointInfo& endpoint : endpoints) {
        // Rebuilds the endpoint address, in which bit 7 marks the in direction: number 1 prints as
        // 0x81 for in and 0x01 for out.
        const unsigned address = endpointNumber(endpoint.key) | (isInEndpoint(endpoint.key) ? 0x80u : 0u);
        out << "    bulk " << direction << " endpoint 0x" << hex(address, 2) << " (key 0x"
            << hex(endpoint.key, 2) << "), max packet " << endpoint.maxPacketSize << "\n";
    }
}

// What the listing reads of a USB backend: the attached devices, their interfaces, whether this
// user may open them, and the manager a network of the tree runs over.
class UsbListing {
public:
    struct Device {
        // Identifies the device in describeDevice and probeAccess, and is later the key under
        // which its nodes are looked up.
        std::string path;
        uint16_t vendorId = 0;
        uint16_t productId = 0;
        bool vendorSpecific = false;
    };

    virtual ~UsbListing() = default;
    virtual std::vector<Device> attachedDevices() = 0;
    // Throws a failure text when the device cannot be used.
    virtual std::vector<UsbInterfaceInfo> describeDevice(const std::string& path) = 0;
    // Empty when this user may open the device, else the failure text.
    virtual std::string probeAccess(const std::string& path) = 0;
    virtual AbstractUsbManager& manager() = 0;
};

class LibusbListing final : public UsbListing {
public:
    explicit LibusbListing(LibusbUsbManager& manager) : m_manager(manager) {}

    std::vector<Device> attachedDevices() override {
        std::vector<Device> devices;
        for (const LibusbUsbManager::AttachedDevice& device : m_manager.attachedDevices())
            devices.push_back({device.path, device.vendorId, device.productId, device.vendorSpecific});
        return devices;
    }
    std::vector<UsbInterfaceInfo> describeDevice(const std::string& path) override {
        return m_manager.describeDevice(path);
    }
    std::string probeAccess(const std::string& path) override { return m_manager.probeAccess(path); }
    AbstractUsbManager& manager() override { return m_manager; }

private:
    // Not owned: the caller keeps the manager alive for the whole listing, including the network
    // that readNodeTrees runs over it.
    LibusbUsbManager& m_manager;
};

// Answers from the simulator's own devices. There are no access rights to check, so a device
// counts as open to the user whenever the manager finds its path.
class SimulatorListing final : public UsbListing {
public:
    explicit SimulatorListing(Simulator::SimulatorUsbManager& manager) : m_manager(manager) {}

    std::vector<Device> attachedDevices() override {
        std::vector<Device> devices;
        for (const std::string& path : m_manager.paths()) {
            // A path whose device can no longer be found is left out of the listing rather than
            // reported.
            if (const auto device = m_manager.device(path))
                devices.push_back({path, device->config().vendorId, device->productId(), true});
        }
        return devices;
    }
    std::vector<UsbInterfaceInfo> describeDevice(const std::string& path) override {
        const auto device = m_manager.device(path);
        // The path comes from an earlier enumeration, so the device may be missing by now;
        // describeDevices catches the failure and prints it as the reason.
        if (!device)
            ONDRIX_USB_FAIL("OndrixUsbLibrary::SimulatorListing::describeDevice",
                            " Open device error: " + path + " not found.");
        return device->config().interfaces;
    }
    std::string probeAccess(const std::string& path) override {
        return m_manager.device(path) ? std::string() : " Open device error: " + path + " not found.";
    }
    AbstractUsbManager& manager() override { return m_manager; }

private:
    Simulator::SimulatorUsbManager& m_manager;
};

struct UsbListOptions {
    uint16_t vendorId = 0;
    bool all = false;
    bool tree = false;
    // Stays empty unless --wait was given, which lets the parser refuse --wait without --tree;
    // listDevices supplies the default.
    std::optional<int> waitSeconds;
};

// The run ends before any device is read: the help on out (code 0) or a wrong argument on err.
struct ArgumentExit {
    int code = 0;
    std::string text;
};

// Reads from left to right and stops at the first argument that ends the run, so --help wins over
// a mistake after it but not over one before it. When a valid option is repeated, its last value
// counts.
std::variant<UsbListOptions, ArgumentExit> parseUsbListArguments(const std::vector<std::string>& arguments) {
    UsbListOptions options;
    // Set before the loop so that --vendor replaces the configured id.
    options.vendorId = usbVendorId();
    const auto wrong = [](const std::string& reason) {
        return ArgumentExit{2, "ondrix-usb-list: " + reason + "\n" + kUsage};
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--all") {
            options.all = true;
        } else if (argument == "--vendor") {
            // The ++i consumes the value, so the loop does not read it again as an option. When
            // --vendor is the last argument the index check fails first, nothing past the vector
            // is read, and the usage error follows.
            const auto parsed = i + 1 < arguments.size() ? parseUsbId(arguments[++i]) : std::nullopt;
            if (!parsed)
                return wrong("--vendor needs a 16-bit hexadecimal id");
            options.vendorId = *parsed;
        } else if (argument == "--tree") {
            options.tree = true;
        } else if (argument == "--wait") {
            options.waitSeconds = i + 1 < arguments.size() ? parseSeconds(arguments[++i]) : std::nullopt;
            if (!options.waitSeconds)
                return wrong("--wait needs whole seconds from 1 to " + std::to_string(kMaxTreeWaitSeconds));
        } else if (argument == "--help" || argument == "-h") {
            return ArgumentExit{0, kUsage};
        } else {
            return wrong("unknown argument: " + argument);
        }
    }
    // Checked after the loop so that the order does not matter: "--wait 10 --tree" is as good as
    // "--tree --wait 10".
    if (options.waitSeconds && !options.tree)
        return wrong("--wait goes with --tree");
    return options;
}

struct DeviceDescription {
    std::string path;
    // The device line, its interfaces and their bulk endpoints, ready to print.
    std::string text;
    // Decides both whether the id is given to the network and whether a nodes line is printed for
    // the device.
    bool inTree = false;
    Ondrix::DeviceNetwork::UsbDeviceId id{};
};

// Probes and describes each device that passes the vendor filter. One whose description fails
// still gets an entry with the reason, so it does not end the listing for the others.
std::vector<DeviceDescription> describeDevices(UsbListing& listing, const UsbListOptions& options) {
    std::vector<DeviceDescription> descriptions;
    for (const UsbListing::Device& device : listing.attachedDevices()) {
        if (!options.all && device.vendorId != options.vendorId)
            continue;
        std::ostringstream text;
        const std::string access = listing.probeAccess(device.path);
        text << device.path << "  vendor " << hex(device.vendorId, 4) << " product "
             << hex(device.productId, 4) << (device.vendorSpecific ? "  vendor-specific" : "") << "  access: "
             << (access.empty() ? "yes" : "no (" + std::string(usbFailureMessage(access)) + ")") << "\n";
        bool usable = true;
        try {
            for (const UsbInterfaceInfo& interface : listing.describeDevice(device.path)) {
                text << "  interface " << int(interface.interfaceNumber) << ", class "
                     << hex(interface.classCode, 2) << ", subclass " << hex(interface.subclassCode, 2)
                     << "\n";
                writeEndpoints(text, "in ", interface.bulkIn);
                writeEndpoints(text, "out", interface.bulkOut);
            }
        } catch (const std::exception& e) {
            text << "  cannot be used: " << usbFailureMessage(e.what()) << "\n";
            // The device stays in the listing but is kept out of the tree.
            usable = false;
        }
        // Only the tracking devices' own vendor: a network opens and claims what it lists.
        const bool inTree = options.tree && usable && access.empty() && device.vendorId == options.vendorId;
        descriptions.push_back({device.path, text.str(), inTree, {device.vendorId, device.productId}});
    }
    return descriptions;
}

// Each id once, in the order the devices came.
std::vector<Ondrix::DeviceNetwork::UsbDeviceId> treeIds(const std::vector<DeviceDescription>& descriptions) {
    std::vector<Ondrix::DeviceNetwork::UsbDeviceId> ids;
    for (const DeviceDescription& device : descriptions) {
        // Two attached units of one product give the same id; the second is skipped here, while
        // printDevices still looks up each unit's nodes by its own path.
        if (device.inTree && std::find(ids.begin(), ids.end(), device.id) == ids.end())
            ids.push_back(device.id);
    }
    return ids;
}

// Prints the prepared texts in the order the devices were listed and adds a nodes line to those in
// the tree.
void printDevices(std::ostream& out, const UsbListOptions& options,
                  const std::vector<DeviceDescription>& descriptions, const NodeTrees& trees,
                  std::chrono::seconds wait) {
    for (const DeviceDescription& device : descriptions) {
        out << device.text;
        if (!device.inTree)
            continue;
        const auto found = trees.lines.find(device.path);
        // A failure concerns the whole tree run, so it is tested before any nodes, and every
        // device in the tree shows the same reason.
        if (!trees.failure.empty()) {
            out << "  nodes: none (" << trees.failure << ")\n";
        } else if (found == trees.lines.end() || found->second.empty()) {
            out << "  nodes: none connected";
            // The time is named only when the wait ran out, for example "none connected within 5
            // s"; a settled tree without nodes is a final answer.
            if (!trees.settled)
                out << " within " << wait.count() << " s";
            out << "\n";
        } else {
            out << "  nodes" << (trees.settled ? "" : " (still connecting when the wait ended)") << ":\n";
            for (const std::string& line : found->second)
                out << "    " << line << "\n";
        }
    }
    // This is the list after the vendor filter: without --all, devices of other vendors may well
    // be attached, so the text names the id that was searched for.
    if (descriptions.empty()) {
        if (options.all)
            out << "No USB device is attached.\n";
        else
            out << "No USB device with vendor id " << hex(options.vendorId, 4)
                << " is attached (set ONDRIX_USB_VENDOR_ID or use --vendor).\n";
    }
}

// The common run for both backends. Failures of a single device or of the tree become part of the
// printed text and still give 0; an exception from listing the devices or probing access goes on
// to the caller.
int listDevices(UsbListing& listing, const std::vector<std::string>& arguments, std::ostream& out,
                std::ostream& err) {
    const auto parsed = parseUsbListArguments(arguments);
    if (const auto* early = std::get_if<ArgumentExit>(&parsed)) {
        (early->code == 0 ? out : err) << early->text;
        return early->code;
    }
    // Cannot throw here, because the other alternative has already returned above.
    const UsbListOptions& options = std::get<UsbListOptions>(parsed);
    const std::vector<DeviceDescription> descriptions = describeDevices(listing, options);
    const std::vector<Ondrix::DeviceNetwork::UsbDeviceId> ids = treeIds(descriptions);
    // The default is also stated in kUsage, so the two must change together.
    const std::chrono::seconds wait(options.waitSeconds.value_or(5));
    // Without --tree, or when no device qualifies, no network is made. The empty trees are then
    // never looked at, since no device has inTree set.
    const NodeTrees trees = ids.empty() ? NodeTrees{} : readNodeTrees(listing.manager(), ids, wait);
    printDevices(out, options, descriptions, trees, wait);
    return 0;
}

} // namespace

// For a caller that already holds a libusb manager: the configured backend name is not consulted,
// and ownership stays with the caller.
int runUsbList(LibusbUsbManager& manager, const std::vector<std::string>& arguments, std::ostream& out,
               std::ostream& err) {
    LibusbListing listing(manager);
    return listDevices(listing, arguments, out, err);
}

int runUsbListOverConfiguredBackend(const std::vector<std::string>& arguments, std::ostream& out,
                                    std::ostream& err) {
    // The library's own choice of backend, so the listing shows what the program would open.
    const std::unique_ptr<AbstractUsbManager> manager = makeUsbManager(UsbManager::backendName());
    // The manager's actual type picks the adapter, so a further backend needs an adapter and a
    // branch of its own here.
    if (auto* simulator = dynamic_cast<Simulator::SimulatorUsbManager*>(manager.get())) {
        SimulatorListing listing(*simulator);
        return listDevices(listing, arguments, out, err);
    }
    // A cast to a reference throws std::bad_cast for any other manager type instead of giving a
    // null pointer to check.
    LibusbListing listing(dynamic_cast<LibusbUsbManager&>(*manager));
    return listDevices(listing, arguments, out, err);
}

} // namespace OndrixUsbLibrary
