#pragma once
// A network over simulated devices, driven directly: the manager, the network object itself
// (not through INetwork), and the simulated device's configuration helpers.

#include "support/DeviceNetworkLogCapture.h"
#include "support/Eventually.h"
#include "tasks/Timeouts.h"

#include "network/Network.h"
#include "nodes/DeviceBox.h"
#include "nodes/VirtualDevice.h"
#include "transport/Reaper.h"
#include "usb/Simulator/SimulatorUsbManager.h"
#include <gtest/gtest.h>

#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ondrix::DeviceNetwork::Testing {

using ::TestSupport::eventually;
using ::TestSupport::kHangGuard;
namespace Sim = OndrixUsbLibrary::Simulator;

constexpr uint16_t kTestVendorId = 0x1234;

// A node of a test device: property and echo tasks, a few properties.
Sim::NodeConfig simNode(uint8_t address, std::optional<uint8_t> parent = std::nullopt,
                        Sim::InteropVersion version = {5, 2, 0});
Sim::DeviceConfig simDevice(std::vector<Sim::NodeConfig> nodes, uint16_t productId = 0);

class NetworkFixture : public ::testing::Test {
protected:
    ~NetworkFixture() override;

    // Attaches the default simulated device, of the test vendor, with this bootloader; its path.
    std::string attachDefaultDevice(const Sim::BootloaderConfig& bootloader = {});
    // A network of the test vendor id and product ids (product 0 by default). An earlier network
    // of these ids must be gone first, with every hold of it (a member too, not this list alone):
    // both would open each device of them and take it from each other, as the program never does.
    InterfaceContract::InterfacedObjectRef<Network> makeNetwork(std::vector<uint16_t> productIds = {0});

    // The handle of the node whose NodeUid the device gave the address, or 0.
    NodeHandle handleOf(Network& network, const std::string& path, uint8_t address);
    // Waits until the table holds `count` nodes.
    bool waitForNodes(Network& network, std::size_t count, std::chrono::milliseconds timeout = kHangGuard);
    std::map<NodeHandle, NodeUid> nodeUids(Network& network);

    // The device's answers are waited for as long as the hang guard; a test that needs one of
    // these time-outs to run out sets a short one of its own.
    const ScopedTimeouts patientTimeouts{{kHangGuard, kHangGuard}};
    ::TestSupport::LogCapture log = ::TestSupport::captureDeviceNetworkLog();
    Sim::SimulatorUsbManager manager;
    std::vector<InterfaceContract::InterfacedObjectRef<Network>> networks;
};

} // namespace Ondrix::DeviceNetwork::Testing
