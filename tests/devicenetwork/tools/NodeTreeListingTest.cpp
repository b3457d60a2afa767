// The node trees ondrix-usb-list shows, read from a network over simulated devices: each device
// apart, children under their parents, versions and tasks; the wait for a tree to settle.

#include "tools/NodeTreeListing.h"
#include "nodes/DeviceBox.h"
#include "support/NetworkTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace Ondrix;
using namespace Ondrix::DeviceNetwork;
using namespace Ondrix::DeviceNetwork::Testing;

namespace {

constexpr const char* kTasks =
    "tasks \"eda66e21-f84b-4d91-9e94-730f0a8225d8\", \"3c1f5a70-9e2b-4d84-a6c3-5b7e0d9f2a16\"";

class NodeTreeListing : public NetworkFixture {
protected:
    // The line of the node at the address, `depth` levels in.
    std::string line(Network& network, const std::string& path, uint8_t address, const char* version,
                     int depth) {
        const NodeHandle handle = handleOf(network, path, address);
        char uid[32];
        std::snprintf(uid, sizeof uid, "%llx",
                      static_cast<unsigned long long>(network.deviceBox().getNode(handle)->nodeUid()));
        return std::string(2 * depth, ' ') + "node " + std::to_string(handle) + "  uid " + uid +
               "  version " + version + "  " + kTasks;
    }
};

} // namespace

TEST_F(NodeTreeListing, EachDeviceWithChildrenUnderTheirParents) {
    const std::string first =
        manager.attach(simDevice({simNode(3), simNode(5, 3, {5, 1, 0}), simNode(7, 5), simNode(4, 3)}));
    const std::string second = manager.attach(simDevice({simNode(2)}));
    auto network = makeNetwork();
    ASSERT_TRUE(waitForNodes(*network, 5));
    EXPECT_TRUE(waitForSettledNodeTree(*network, kHangGuard, std::chrono::milliseconds(50)));

    const auto trees = describeNodeTrees(*network);
    ASSERT_EQ(trees.size(), 2u);
    // Brothers stand in the order of their handles, which is the order they completed in.
    std::vector<std::string> five{line(*network, first, 5, "5.1.0", 1), line(*network, first, 7, "5.2.0", 2)};
    std::vector<std::string> four{line(*network, first, 4, "5.2.0", 1)};
    if (handleOf(*network, first, 4) < handleOf(*network, first, 5))
        std::swap(five, four);
    std::vector<std::string> expected{line(*network, first, 3, "5.2.0", 0)};
    expected.insert(expected.end(), five.begin(), five.end());
    expected.insert(expected.end(), four.begin(), four.end());
    EXPECT_EQ(trees.at(first), expected);
    EXPECT_EQ(trees.at(second), std::vector<std::string>{line(*network, second, 2, "5.2.0", 0)});
}

TEST_F(NodeTreeListing, ADeviceWithoutNodesNeverSettles) {
    manager.attach(simDevice({}));
    auto network = makeNetwork();
    EXPECT_FALSE(
        waitForSettledNodeTree(*network, std::chrono::milliseconds(200), std::chrono::milliseconds(50)));
    EXPECT_TRUE(describeNodeTrees(*network).empty());
}
