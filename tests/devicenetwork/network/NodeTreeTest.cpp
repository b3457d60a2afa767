// The node tree behind a device: the handshake and its order, versions and header compression,
// what keeps a node out of the table, reconnection, the update id, handles and their wrap, and a
// parent cycle.

#include "link/InDeviceBlender.h"
#include "support/LinkTestSupport.h"
#include "support/NetworkTestSupport.h"
#include "transport/PhysicalDevice.h"

#include <gtest/gtest.h>

using namespace Ondrix;
using namespace Ondrix::DeviceNetwork;
using namespace Ondrix::DeviceNetwork::Testing;

namespace {

// Adds to the fixture a way to count what the simulated device saw on the wire, for the checks
// that the table alone cannot answer.
class NodeTreeTest : public NetworkFixture {
protected:
    // Counts in a snapshot, so the result holds for that moment only. A test that relies on a
    // packet having arrived, or on none coming, has to wait or settle the device before it asks.
    std::size_t hostPackets(const std::string& path, uint8_t address, uint8_t kind) {
        const auto log = manager.device(path)->recorder().snapshot();
        return static_cast<std::size_t>(
            std::count_if(log.packets.begin(), log.packets.end(),
                          [&](const auto& p) { return p.address == address && p.kind == kind; }));
    }
};

// Raw bytes, since the recorder's packets are compared by kind byte.
constexpr uint8_t kConnectRequest = kindByte(PacketKind::ConnectRequest);
constexpr uint8_t kFeatureRequest = kindByte(PacketKind::FeatureRequest);

} // namespace

// The device lists the grandchild first: 7 hangs under 5, 5 under 3. A node can complete only once
// its parent is in the table, so the handles still come out from the root down.
TEST_F(NodeTreeTest, ChildrenBeforeTheirParents) {
    const std::string path = manager.attach(simDevice({simNode(7, 5), simNode(5, 3), simNode(3)}));
    auto network = makeNetwork();
    ASSERT_TRUE(waitForNodes(*network, 3));
    const NodeHandle root = handleOf(*network, path, 3), child = handleOf(*network, path, 5),
                     grandchild = handleOf(*network, path, 7);
    EXPECT_EQ(std::vector<NodeHandle>({root, child, grandchild}), (std::vector<NodeHandle>{1, 2, 3}))
        << "handles in the order the nodes completed";
    EXPECT_EQ(network->deviceBox().getParent(root), 0u);
    EXPECT_EQ(network->deviceBox().getParent(child), root);
    EXPECT_EQ(network->deviceBox().getParent(grandchild), child);
    // A lower bound, because the number of repeats depends on timing. The root has no parent to
    // wait for and is asked exactly once.
    EXPECT_GE(hostPackets(path, 7, kConnectRequest), 2u) << "asked again until its parent was complete";
    EXPECT_EQ(hostPackets(path, 3, kConnectRequest), 1u);
}

TEST_F(NodeTreeTest, HeaderCompressionOnTheWire) {
    const std::string path = manager.attach(simDevice({simNode(3), simNode(4, 3, {5, 1, 0})}));
    auto network = makeNetwork();
    ASSERT_TRUE(waitForNodes(*network, 2));
    auto device = manager.device(path);
    // The nodes being in the table does not mean that the request has reached the device, so the
    // recorder is waited on before the counts are taken.
    ASSERT_TRUE(device->recorder().waitFor(
        [](const auto& log) {
            return std::any_of(log.packets.begin(), log.packets.end(),
                               [](const auto& p) { return p.address == 3 && p.kind == kFeatureRequest; });
        },
        kHangGuard));
    EXPECT_EQ(hostPackets(path, 3, kFeatureRequest), 1u);
    EXPECT_EQ(hostPackets(path, 4, kFeatureRequest), 0u) << "a 5.1 node gets none";
}

// The walk to the root, with nodes made directly so that every version can stand in the table.
TEST(NodeVersions, FeatureRequestByTheLowestVersionOnThePathToTheRoot) {
    struct Case {
        const char* what;
        std::vector<InteropVersion> path; // root first; the last node is the one added
        // Whether compression is expected on the link of the last node in the path.
        bool compression;
    };
    // Compression needs 5.2 or later on every node up to the root. 5.2 under 5.1 has 5.1 as its
    // lowest and gets none; 6.0, 5.2, 5.2 has 5.2 and gets it. 5.2.7 under 5.1.9 gets none because
    // the minor number decides before the last one.
    const std::vector<Case> cases{
        {"5.1 under 5.2", {{5, 2, 0}, {5, 1, 0}}, false},
        {"5.2 under 5.1", {{5, 1, 0}, {5, 2, 0}}, false},
        {"5.2 under 5.2 and 6.0", {{6, 0, 0}, {5, 2, 0}, {5, 2, 0}}, true},
        {"a 5.2 root", {{5, 2, 0}}, true},
        {"5.2.7 under 5.1.9", {{5, 1, 9}, {5, 2, 7}}, false},
    };
    for (const Case& c : cases) {
        RecordingSyncBlender sync;
        DeviceBlender blender(sync);
        auto box = InterfaceContract::makeInterfaced<DeviceBox>();
        std::vector<InterfaceContract::InterfacedObjectRef<VirtualDevice>> nodes;
        // Each node is given the uid of the one before it as parent, which makes a single chain;
        // the first gets the value that marks a root.
        NodeUid parent = kRootParentUid;
        for (std::size_t i = 0; i < c.path.size(); ++i) {
            const NodeUid uid = 100 + i;
            auto node = InterfaceContract::makeInterfaced<VirtualDevice>(
                c.path[i], static_cast<uint8_t>(i), uid, blender.outgoing(static_cast<uint8_t>(i)), box,
                std::weak_ptr<PhysicalDevice>());
            // The response names the parent and promises one task; the supported task on the next
            // line fulfils the promise, and the node enters the table. The root goes first so that
            // each parent is already there.
            node->onConnectResponse(uid, parent, 1);
            node->onSupportedTask(PropertyManagerTaskId);
            nodes.push_back(node);
            parent = uid;
        }
        EXPECT_EQ(box->nodeCount(), c.path.size()) << c.what;
        EXPECT_EQ(blender.outgoing(static_cast<uint8_t>(c.path.size() - 1)).compression(), c.compression)
            << c.what;
        // Nodes and their table hold each other until the nodes leave it, as a Disconnect does.
        for (auto& node : nodes)
            box->removeNode(*node);
    }
}

TEST_F(NodeTreeTest, NodesThatNeverEnterTheTable) {
    struct Case {
        const char* what;
        Sim::NodeConfig refused;
        std::string logged;
        // Whether the host gets as far as a ConnectRequest. An unsupported version is turned away
        // before that; a node that promises 0 tasks is turned away only after its answer.
        bool answered;
    };
    Sim::NodeConfig old = simNode(9, std::nullopt, {4, 9, 0});
    Sim::NodeConfig newer = simNode(9, std::nullopt, {6, 0, 0});
    Sim::NodeConfig none = simNode(9);
    none.faults.zeroPromisedTasks = true;
    const std::vector<Case> cases{
        {"Connect of 4.9", old,
         "warning|Device with not supported Interop version(4.9.0) detected; Current version 5.2.0", false},
        {"Connect of 6.0", newer,
         "warning|Device with not supported Interop version(6.0.0) detected; Current version 5.2.0", false},
        {"0 promised tasks", none, "tasks 0", true},
    };
    for (const Case& c : cases) {
        log.clear();
        // The refused node connects first; the other completing shows the host got that far.
        const std::string path = manager.attach(simDevice({c.refused, simNode(3)}, 5));
        auto network = makeNetwork({5});
        ASSERT_TRUE(waitForNodes(*network, 1)) << c.what;
        // Lets the exchange come to rest before the checks that something did not happen.
        manager.device(path)->settle();
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
        // handleOf gives 0 for a node that is not in the table.
        EXPECT_EQ(handleOf(*network, path, 9), 0u) << c.what;
        EXPECT_EQ(hostPackets(path, 9, kConnectRequest) > 0, c.answered) << c.what;
        // Releases the network before the device is detached, so the next case starts with product
        // id 5 free.
        networks.clear();
        manager.detach(path);
    }
}

// The node reports one of its tasks twice. The repeat is logged as an error, but the node still
// completes and lists each task once.
TEST_F(NodeTreeTest, ARepeatedSupportedTaskCountsOnce) {
    Sim::NodeConfig node = simNode(3);
    node.faults.repeatedSupportedTask = true;
    manager.attach(simDevice({node}));
    auto network = makeNetwork();
    ASSERT_TRUE(waitForNodes(*network, 1));
    const auto tasks = network->deviceBox().getNode(network->deviceBox().handles().front())->supportedTasks();
    EXPECT_EQ(tasks, (std::vector<TaskId>{PropertyManagerTaskId, Sim::EchoTaskId}));
    EXPECT_TRUE(log.contains("error|N [0x"));
    EXPECT_TRUE(log.contains("Receive already handled taskId \"eda66e21-f84b-4d91-9e94-730f0a8225d8\""));
}

// Follows one child through a disconnect and a return while its root stays: the update id goes 2,
// 3, 4, one step for each node that leaves or completes.
TEST_F(NodeTreeTest, AReconnectingNodeAndTheUpdateId) {
    const std::string path = manager.attach(simDevice({simNode(3), simNode(4, 3)}));
    auto network = makeNetwork();
    ASSERT_TRUE(waitForNodes(*network, 2));
    DeviceBox& box = network->deviceBox();
    EXPECT_EQ(box.updateId(), 2u) << "+1 per completed node";
    const NodeHandle before = handleOf(*network, path, 4);
    // Taken while the old handle is still valid; after the disconnect a lookup by it throws.
    const NodeUid uid = box.getNode(before)->nodeUid();

    auto device = manager.device(path);
    device->disconnectNode(4);
    ASSERT_TRUE(waitForNodes(*network, 1));
    EXPECT_EQ(box.updateId(), 3u) << "+1 for the Disconnect";
    device->connectNode(4);
    ASSERT_TRUE(waitForNodes(*network, 2));
    EXPECT_EQ(box.updateId(), 4u);
    const NodeHandle after = handleOf(*network, path, 4);
    EXPECT_NE(after, before) << "a new handle";
    EXPECT_EQ(box.getNode(after)->nodeUid(), uid) << "the same NodeUid";
    EXPECT_THROW(box.getNode(before), std::out_of_range);
}

// With 1 in use and the counter at 0xFFFFFFFE, the first new node gets 0xFFFFFFFF. The count then
// wraps: 0 means no node and 1 is taken, so the second gets 2. The list is in ascending order, not
// in order of completion.
TEST_F(NodeTreeTest, HandlesWrapPastZeroAndUsedHandles) {
    auto network = makeNetwork();
    manager.attach(simDevice({simNode(3)}));
    ASSERT_TRUE(waitForNodes(*network, 1));
    EXPECT_EQ(network->deviceBox().handles(), std::vector<NodeHandle>{1});
    network->deviceBox().setHandleCounterForTesting(0xFFFFFFFEu);
    manager.attach(simDevice({simNode(3), simNode(4, 3)}));
    ASSERT_TRUE(waitForNodes(*network, 3));
    EXPECT_EQ(network->deviceBox().handles(), (std::vector<NodeHandle>{1, 2, 0xFFFFFFFFu}));
}

TEST_F(NodeTreeTest, AParentCycleEndsWithinABound) {
    Sim::NodeConfig root = simNode(3);
    // Node 4 hangs under node 3, so when 3 comes back and names 4 as its parent, each is the
    // other's parent.
    root.faults.parentAfterReconnect = 4;
    const std::string path = manager.attach(simDevice({root, simNode(4, 3)}));
    auto network = makeNetwork();
    ASSERT_TRUE(waitForNodes(*network, 2));
    auto device = manager.device(path);
    // The root's FeatureRequest of its first connection has arrived.
    ASSERT_TRUE(eventually([&] { return hostPackets(path, 3, kFeatureRequest) == 1; }));
    // Only node 3 leaves. Node 4 stays in the table, so node 3 finds its new parent there and
    // completes, which closes the cycle.
    device->disconnectNode(3);
    device->connectNode(3);
    // Node 3 comes back naming its own child as parent: the walk to the root goes round.
    ASSERT_TRUE(log.waitFor("has no root: its parents form a cycle"));
    // The cycle costs the node its FeatureRequest but not its place in the table.
    EXPECT_EQ(network->deviceBox().nodeCount(), 2u);
    device->settle();
    EXPECT_EQ(hostPackets(path, 3, kFeatureRequest), 1u) << "no FeatureRequest after the reconnection";
    // No task runs, so no time-out of the network's stands between the teardown and its end: a
    // walk that went round the cycle would never end, and the bound is the hang guard alone.
    const auto start = std::chrono::steady_clock::now();
    networks.clear();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHangGuard) << "the teardown does not hang";
}

// Works on the table without a device or a network: root uid 10 gets handle 1, and its child uid
// 11 gets handle 2.
TEST(DeviceBoxLookups, MissingHandlesAndDeadParents) {
    RecordingSyncBlender sync;
    DeviceBlender blender(sync);
    auto box = InterfaceContract::makeInterfaced<DeviceBox>();
    auto root = InterfaceContract::makeInterfaced<VirtualDevice>(
        InteropVersion{5, 2, 0}, 0, 10, blender.outgoing(1), box, std::weak_ptr<PhysicalDevice>());
    root->onConnectResponse(10, kRootParentUid, 1);
    root->onSupportedTask(PropertyManagerTaskId);
    auto child = InterfaceContract::makeInterfaced<VirtualDevice>(
        InteropVersion{5, 2, 0}, 1, 11, blender.outgoing(2), box, std::weak_ptr<PhysicalDevice>());
    child->onConnectResponse(11, 10, 1);
    child->onSupportedTask(PropertyManagerTaskId);
    ASSERT_EQ(box->handles(), (std::vector<NodeHandle>{1, 2}));
    // The child stays behind with a parent uid that no longer leads to a node.
    box->removeNode(*root);
    try {
        box->getParent(2);
        FAIL() << "a parent that left the table";
    } catch (const std::runtime_error& e) {
        // A different error from an unknown handle: the child itself is found, and only its parent
        // is gone. The two cannot be confused in the catch, as std::out_of_range is not a
        // std::runtime_error.
        EXPECT_STREQ(e.what(), "Node is dead");
    }
    // 0 stands for no node, 1 was just removed and 77 was never given out; the lookup treats them
    // alike.
    for (NodeHandle missing : {0u, 1u, 77u}) {
        try {
            box->getNode(missing);
            FAIL() << missing;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid map<K, T> key");
        }
    }
    const uint32_t update = box->updateId();
    // The root is already out of the table, so a second removal must leave the update id alone.
    box->removeNode(*root);
    EXPECT_EQ(box->updateId(), update) << "nothing removed, no change";
    box->removeNode(*child);
}
