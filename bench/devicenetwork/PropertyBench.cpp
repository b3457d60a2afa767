// Node properties through the whole stack against the simulated device: a property cotask's get
// of a 16-byte and a 1 KiB value, beside the simulator's echo task round trip over the same link
// in the same run, and cached lookups through INetwork.
//
// Reported: property_round_trips_per_s, echo_round_trips_per_s, and property_cost_ratio = the
// time of one property get / the time of one echo round trip (both measured in the same
// iterations; the machines are shared, so only ratios measured together mean much). The cached
// lookup reports lookups per second (items_per_second).

#include "network/Network.h"
#include "nodes/DeviceBox.h"
#include "nodes/VirtualDevice.h"
#include "usb/Simulator/SimulatorUsbManager.h"

#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/DeviceNetwork/IPropertyCotask.h>
#include <Ondrix/DeviceNetwork/ISynchronousConnection.h>
#include <Ondrix/DeviceNetwork/TaskIds.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace Ondrix;
using namespace Ondrix::DeviceNetwork;
namespace Sim = OndrixUsbLibrary::Simulator;
using InterfaceContract::InterfacePtr;

namespace {

constexpr uint16_t kVendorId = 0x1234;

Sim::NodeConfig benchNode(uint8_t address) {
    Sim::NodeConfig node;
    node.address = address;
    node.tasks = {PropertyManagerTaskId, Sim::EchoTaskId};
    node.properties = {{"bench/16", Sim::Bytes(16, 0x16)}, {"bench/1k", Sim::Bytes(1024, 0x10)}};
    return node;
}

// One device with two nodes on one link: node 3 runs the property task, node 4 the echo task.
struct Stack {
    Stack() {
        Sim::DeviceConfig device;
        device.vendorId = kVendorId;
        device.interfaces = OndrixUsbLibrary::bulkPairInterface(512);
        device.nodes = {benchNode(3), benchNode(4)};
        const std::string path = manager.attach(device);
        network =
            InterfaceContract::makeInterfaced<Network>(std::vector<UsbDeviceId>{{kVendorId, 0}}, manager);
        net = network->asInterface<INetwork>();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (network->deviceBox().nodeCount() < 2) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the simulated nodes did not come");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (NodeHandle handle : network->deviceBox().handles()) {
            const NodeUid uid = network->deviceBox().getNode(handle)->nodeUid();
            if (uid == manager.device(path)->nodeUid(3))
                propertyNode = handle;
            else
                echoNode = handle;
        }
        if (net->nodeStartPropertyTask(propertyNode, cotask.put()) != InterfaceContract::S_OK_RESULT ||
            !cotask)
            throw std::runtime_error("no property task");
        if (net->nodeStartSynchronousTask(echoNode, &Sim::EchoTaskId, echo.put()) !=
                InterfaceContract::S_OK_RESULT ||
            !echo)
            throw std::runtime_error("no echo task");
    }

    double echoRoundTrip() {
        static const uint8_t payload[16] = {1};
        const auto start = std::chrono::steady_clock::now();
        InterfaceContract::Bool written;
        echo->write(Interop::Packet{1, payload, sizeof payload}, &written);
        std::vector<Interop::Packet> packets;
        while (packets.empty())
            echo->read(InterfaceContract::vectorOut(packets));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    Sim::SimulatorUsbManager manager;
    InterfaceContract::InterfacedObjectRef<Network> network;
    InterfacePtr<INetwork> net;
    NodeHandle propertyNode = 0;
    NodeHandle echoNode = 0;
    InterfacePtr<IPropertyCotask> cotask;
    InterfacePtr<ISynchronousConnection> echo;
};

Stack& stack() {
    static Stack* instance = new Stack();
    return *instance;
}

void propertyGet(benchmark::State& state, const std::string& key) {
    Stack& s = stack();
    double propertySeconds = 0, echoSeconds = 0;
    std::vector<uint8_t> value;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (s.cotask->getBinaryProperty(InterfaceContract::toArrayIn(key),
                                        InterfaceContract::vectorOut(value)) !=
            InterfaceContract::S_OK_RESULT)
            state.SkipWithError("get failed");
        propertySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        echoSeconds += s.echoRoundTrip();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["property_round_trips_per_s"] = n / propertySeconds;
    state.counters["echo_round_trips_per_s"] = n / echoSeconds;
    state.counters["property_cost_ratio"] = propertySeconds / echoSeconds;
}

void BM_PropertyGet16(benchmark::State& state) {
    propertyGet(state, "bench/16");
}
void BM_PropertyGet1KiB(benchmark::State& state) {
    propertyGet(state, "bench/1k");
}

void BM_CachedStringLookup(benchmark::State& state) {
    Stack& s = stack();
    const std::string key = "bench/16";
    std::string value;
    for (auto _ : state) {
        s.net->nodeGetStringProperty(s.propertyNode, InterfaceContract::toArrayIn(key),
                                     InterfaceContract::stringOut(value));
        benchmark::DoNotOptimize(value.data());
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_PropertyGet16)->UseRealTime();
BENCHMARK(BM_PropertyGet1KiB)->UseRealTime();
BENCHMARK(BM_CachedStringLookup);
