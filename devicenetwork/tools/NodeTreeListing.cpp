/*
 * Waits for a network's node table to come to rest and prints it as indented trees, grouped by
 * device path. Waiting works by polling, since it compares the table's update id and node count
 * between passes. The listing first copies what it needs of each node into plain entries, leaving
 * out nodes that vanish meanwhile, and then builds the trees from those entries alone. The two
 * functions do not depend on each other, but a listing made before the table settles may lack
 * nodes.
 */
#include "tools/NodeTreeListing.h"

#include "logging/LogFormat.h"
#include "network/Network.h"
#include "nodes/DeviceBox.h"
#include "nodes/VirtualDevice.h"
#include "transport/PhysicalDevice.h"

#include <fmt/format.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

namespace Ondrix::DeviceNetwork {

namespace {

struct NodeEntry {
    NodeHandle parent = 0;
    std::string line;
};

// Tasks follow the version as "tasks 3, 7", or as "tasks none" when the node supports none.
std::string nodeLine(NodeHandle handle, const VirtualDevice& node) {
    const InteropVersion version = node.version();
    std::string line = fmt::format("node {}  uid {:x}  version {}.{}.{}  tasks", handle, node.nodeUid(),
                                   version.major, version.minor, version.patch);
    const std::vector<TaskId> tasks = node.supportedTasks();
    if (tasks.empty())
        line += " none";
    for (std::size_t i = 0; i < tasks.size(); ++i)
        line += fmt::format("{}{}", i == 0 ? " " : ", ", tasks[i]);
    return line;
}

} // namespace

bool waitForSettledNodeTree(Network& network, std::chrono::milliseconds wait,
                            std::chrono::milliseconds settle) {
    using Clock = std::chrono::steady_clock;
    const DeviceBox& box = network.deviceBox();
    const auto deadline = Clock::now() + wait;
    // The update id is compared as well as the count, since one node leaving while another joins
    // keeps the count the same.
    auto state = [&] { return std::make_pair(box.updateId(), box.nodeCount()); };
    auto seen = state();
    auto since = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        const auto current = state();
        if (current != seen) {
            seen = current;
            // Each change restarts the quiet time: with a settle of 500 ms and a last change seen
            // at 300 ms, true comes at about 800 ms. An empty table never counts as settled.
            since = now;
        } else if (current.second > 0 && now - since >= settle) {
            return true;
        }
        // Tested after the settle check, so a tree found settled on the last pass still answers
        // true.
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::map<std::string, std::vector<std::string>> describeNodeTrees(Network& network) {
    DeviceBox& box = network.deviceBox();
    // Per device path, its nodes by handle; a node that leaves while this reads is left out.
    std::map<std::string, std::map<NodeHandle, NodeEntry>> devices;
    for (const NodeHandle handle : box.handles()) {
        try {
            const DeviceBox::NodeRef node = box.getNode(handle);
            const auto device = node->physicalDevice();
            // A node with no physical device has no path to be listed under.
            if (!device)
                continue;
            // 0 stands for no parent, both here and when the trees are built.
            NodeHandle parent = 0;
            try {
                parent = box.getParent(handle);
            } catch (const std::exception&) {
                // Its parent left: shown at the top.
            }
            // The entry keeps finished text, so the node itself is not needed after this pass.
            devices[device->path()][handle] = NodeEntry{parent, nodeLine(handle, *node)};
        } catch (const std::out_of_range&) {
        }
    }

    std::map<std::string, std::vector<std::string>> trees;
    for (const auto& device : devices) {
        // Not a structured binding: C++17 lambdas cannot capture those.
        const std::map<NodeHandle, NodeEntry>& nodes = device.second;
        std::multimap<NodeHandle, NodeHandle> children;
        std::vector<NodeHandle> tops;
        for (const auto& [handle, entry] : nodes) {
            // Only this device's nodes are searched, so a node whose parent was left out or sits
            // under another path becomes a top instead of being lost.
            if (entry.parent != 0 && nodes.count(entry.parent) > 0)
                children.emplace(entry.parent, handle);
            else
                tops.push_back(handle);
        }
        std::vector<std::string>& lines = trees[device.first];
        std::set<NodeHandle> written;
        const std::function<void(NodeHandle, std::size_t)> write = [&](NodeHandle handle, std::size_t depth) {
            // A node is written once at most, which also ends the recursion if parents form a
            // ring.
            if (!written.insert(handle).second)
                return;
            // Two spaces a level: a grandchild of a top node has depth 2 and starts after four.
            lines.push_back(std::string(2 * depth, ' ') + nodes.at(handle).line);
            const auto [first, last] = children.equal_range(handle);
            for (auto child = first; child != last; ++child)
                write(child->second, depth + 1);
        };
        for (const NodeHandle top : tops)
            write(top, 0);
        // Nodes that only reach each other (the table refuses such parents; a guard all the same).
        for (const auto& [handle, entry] : nodes)
            write(handle, 0);
    }
    return trees;
}

} // namespace Ondrix::DeviceNetwork
