// OndrixDeviceNetwork as a host sees it: loaded by file name, reached through its one export and
// the contract headers alone, with the simulator as its USB backend.

#include "support/HangGuard.h"

#include <Ondrix/DeviceNetwork/ILibrary.h>
#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/DeviceNetwork/IPropertyCotask.h>
#include <Ondrix/DeviceNetwork/ISnifferable.h>
#include <Ondrix/InterfaceContract/InterfaceContract.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>

using namespace Ondrix;
using namespace Ondrix::InterfaceContract;

namespace {

using Entry = int32_t (*)(IInterface*, IInterface**);

// Goes from the module to its exported entry function, from there to the root interface, and asks
// that for ILibrary. Failures are recorded with EXPECT, which does not stop the function, so
// callers must check the returned pointer.
InterfacePtr<DeviceNetwork::ILibrary> loadLibrary() {
    // Set before the library makes its USB manager: one simulated default device of vendor 0x1234.
    ::setenv("ONDRIX_USB_BACKEND", "simulator", 1);
    ::setenv("ONDRIX_USB_VENDOR_ID", "1234", 1);
    ::unsetenv("ONDRIX_SIMULATOR_CONFIG");
    // Static, so the module is opened once however many tests call this. Nothing here closes it,
    // which keeps the code behind the interface pointers mapped. RTLD_NOW makes an unresolved
    // symbol fail here and not at a later call; RTLD_LOCAL keeps the library's symbols from
    // serving other modules loaded later.
    static void* module = dlopen(ONDRIX_DEVICE_NETWORK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    if (!module)
        return {};
    auto entry = reinterpret_cast<Entry>(dlsym(module, "getLibraryInterface"));
    EXPECT_NE(entry, nullptr);
    IInterface* root = nullptr;
    EXPECT_EQ(entry(nullptr, &root), S_OK_RESULT);
    auto library = InterfacePtr<IInterface>::adopt(root).queryInterface<DeviceNetwork::ILibrary>();
    EXPECT_TRUE(library);
    return library;
}

// Expects S_OK_RESULT even for a list that is refused: a refusal shows only as an empty pointer,
// so callers test the pointer.
InterfacePtr<DeviceNetwork::INetwork> create(DeviceNetwork::ILibrary& library,
                                             std::vector<DeviceNetwork::UsbDeviceId> ids) {
    InterfacePtr<DeviceNetwork::INetwork> network;
    EXPECT_EQ(library.createNetwork(toArrayIn(ids), network.put()), S_OK_RESULT);
    return network;
}

} // namespace

TEST(DeviceNetworkLibrary, VersionNetworksAndSniffer) {
    auto library = loadLibrary();
    ASSERT_TRUE(library);
    std::string version;
    ASSERT_EQ(library->getVersion(stringOut(version)), S_OK_RESULT);
    EXPECT_EQ(version, "7.5.0");
    EXPECT_EQ(library->setLogLevel(6), S_OK_RESULT);
    // 7 is past the last level, 6 for off, and is still answered with success.
    EXPECT_EQ(library->setLogLevel(7), S_OK_RESULT);

    auto first = create(*library.get(), {{0x1234, 0}, {0x1234, 1}});
    ASSERT_TRUE(first);
    // Sharing one id with the live network is enough for a refusal, though the lists differ: the
    // first holds {0x1234, 0} and {0x1234, 1}.
    EXPECT_FALSE(create(*library.get(), {{0x1234, 1}})) << "an id in use";
    first.reset();
    auto again = create(*library.get(), {{0x1234, 1}});
    EXPECT_TRUE(again) << "free again once released";
    EXPECT_FALSE(create(*library.get(), {})) << "an empty list";
    // A null output pointer is an error code, unlike an empty id list with a valid output, which
    // succeeds and gives null.
    EXPECT_EQ(library->createNetwork(ArrayIn<DeviceNetwork::UsbDeviceId>{nullptr, 0}, nullptr),
              E_POINTER_RESULT);

    // The sniffer interface is asked of the library object itself, and null is accepted as a
    // sniffer.
    auto snifferable = library.queryInterface<DeviceNetwork::Sniffer::ISnifferable>();
    ASSERT_TRUE(snifferable);
    EXPECT_EQ(snifferable->setSniffer(nullptr), S_OK_RESULT);
}

TEST(DeviceNetworkLibrary, PropertiesThroughTheContract) {
    auto library = loadLibrary();
    ASSERT_TRUE(library);
    auto network = create(*library.get(), {{0x1234, 0}, {0x1234, 1}});
    ASSERT_TRUE(network);
    // The default simulated device: a root node and its child.
    std::vector<uint32_t> nodes;
    // Nodes appear some time after the network is made, so the list is polled every 5 ms. The
    // deadline only ends the loop; the size check after it reports a time-out.
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::kHangGuard;
    while (nodes.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(network->getNodes(vectorOut(nodes)), S_OK_RESULT);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(nodes.size(), 2u);
    for (uint32_t node : nodes) {
        std::string name;
        ASSERT_EQ(
            network->nodeGetStringProperty(node, toArrayIn(std::string("sys/HardwareName")), stringOut(name)),
            S_OK_RESULT);
        EXPECT_FALSE(name.empty());
    }
    {
        // The inner scope releases the task before the value is read back.
        InterfacePtr<DeviceNetwork::IPropertyCotask> task;
        ASSERT_EQ(network->nodeStartPropertyTask(nodes[0], task.put()), S_OK_RESULT);
        ASSERT_TRUE(task);
        EXPECT_EQ(
            task->setStringProperty(toArrayIn(std::string("host/Written")), toArrayIn(std::string("hello"))),
            S_OK_RESULT);
    }
    std::string written;
    // Reads through INetwork and not through the task, so the value must have been stored where a
    // later, separate call finds it.
    ASSERT_EQ(
        network->nodeGetStringProperty(nodes[0], toArrayIn(std::string("host/Written")), stringOut(written)),
        S_OK_RESULT);
    EXPECT_EQ(written, "hello");
}
