/*
 * Builds configurations for simulated devices and gives tests a fixture that runs real Network
 * objects over them. A test attaches a device to the simulated manager, makes a network for its
 * product id, waits for the nodes to appear and then finds them by address through their NodeUid.
 * The fixture keeps a hold on each network it makes until its destructor, which lets them go
 * before it waits for devices and the reaper.
 */
#include <gtest/gtest.h>

#include "support/NetworkTestSupport.h"

#include "transport/PhysicalDevice.h"

namespace Ondrix::DeviceNetwork::Testing {

Sim::NodeConfig simNode(uint8_t address, std::optional<uint8_t> parent, Sim::InteropVersion version) {
    Sim::NodeConfig node;
    node.address = address;
    node.parent = parent;
    // For example, simNode(5, 1) gives a node of depth 1 named "Node5" with serial number "SN5";
    // without a parent its depth is 0.
    node.depth = parent ? 1 : 0;
    node.version = version;
    node.tasks = {PropertyManagerTaskId, Sim::EchoTaskId};
    auto text = [](const std::string& s) { return Sim::Bytes(s.begin(), s.end()); };
    node.properties = {{"sys/HardwareName", text("Node" + std::to_string(address))},
                       {"sys/HardwareSerialNumber", text("SN" + std::to_string(address))},
                       {"cfg/Value", text("v")}};
    return node;
}

Sim::DeviceConfig simDevice(std::vector<Sim::NodeConfig> nodes, uint16_t productId) {
    Sim::DeviceConfig config;
    config.vendorId = kTestVendorId;
    config.productId = productId;
    config.interfaces = OndrixUsbLibrary::bulkPairInterface(512);
    config.nodes = std::move(nodes);
    return config;
}

NetworkFixture::~NetworkFixture() {
    // The fixture's own holds go first, as the wait below is for devices that nobody holds any
    // more.
    networks.clear();
    // A device held by a task may be torn down on its own read thread after the test let go of
    // everything; its threads (and their log lines) end before the log and the manager go.
    EXPECT_TRUE(PhysicalDevice::waitUntilNoneLive(kHangGuard));
    Reaper::instance().waitIdle();
}

std::string NetworkFixture::attachDefaultDevice(const Sim::BootloaderConfig& bootloader) {
    Sim::DeviceConfig config = Sim::defaultDeviceConfig();
    config.vendorId = kTestVendorId;
    config.bootloader = bootloader;
    return manager.attach(config);
}

InterfaceContract::InterfacedObjectRef<Network>
NetworkFixture::makeNetwork(std::vector<uint16_t> productIds) {
    std::vector<UsbDeviceId> ids;
    for (uint16_t product : productIds)
        ids.push_back({kTestVendorId, product});
    auto network = InterfaceContract::makeInterfaced<Network>(ids, manager);
    networks.push_back(network);
    return network;
}

NodeHandle NetworkFixture::handleOf(Network& network, const std::string& path, uint8_t address) {
    const auto uid = manager.device(path)->nodeUid(address);
    if (!uid)
        return 0;
    for (NodeHandle handle : network.deviceBox().handles()) {
        try {
            if (network.deviceBox().getNode(handle)->nodeUid() == *uid)
                return handle;
        } catch (const std::exception&) {
        }
    }
    return 0;
}

bool NetworkFixture::waitForNodes(Network& network, std::size_t count, std::chrono::milliseconds timeout) {
    // The count must match exactly, so this also waits for nodes to leave; a table with more than
    // `count` nodes keeps it waiting.
    return eventually([&] { return network.deviceBox().nodeCount() == count; }, timeout);
}

std::map<NodeHandle, NodeUid> NetworkFixture::nodeUids(Network& network) {
    std::map<NodeHandle, NodeUid> uids;
    for (NodeHandle handle : network.deviceBox().handles()) {
        try {
            // The right side is evaluated first, so a lookup that throws leaves no empty entry in
            // the map.
            uids[handle] = network.deviceBox().getNode(handle)->nodeUid();
        } catch (const std::exception&) {
        }
    }
    return uids;
}

} // namespace Ondrix::DeviceNetwork::Testing
