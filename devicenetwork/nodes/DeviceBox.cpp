/*
 * Keeps the nodes of one network under integer handles and answers lookups by handle, uid and
 * parent. A node gets its uid from makeNodeUid first and enters through addNode once it is
 * complete. Parents are known by uid, so getParent searches the table for the matching handle on
 * each call. One mutex guards table, counter and uid list, and it isn't recursive: methods that
 * hold it must not call the public ones. Entering or removing a node raises the update id.
 */
#include "nodes/DeviceBox.h"

#include "logging/Logging.h"
#include "nodes/VirtualDevice.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace Ondrix::DeviceNetwork {

namespace {

[[noreturn]] void noSuchHandle() {
    throw std::out_of_range("invalid map<K, T> key");
}

} // namespace

NodeUid DeviceBox::steadyClockNanoseconds() {
    return static_cast<NodeUid>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
}

NodeUid DeviceBox::makeNodeUid() {
    std::lock_guard<std::mutex> lock(m_mutex);
    NodeUid uid;
    // Two addresses seen within one tick of the clock still get different ids.
    do {
        uid = m_clock();
    } while (std::find(m_nodeUids.begin(), m_nodeUids.end(), uid) != m_nodeUids.end());
    // Uids are kept after their nodes leave the table, so a later node cannot receive the uid of
    // an earlier one.
    m_nodeUids.push_back(uid);
    return uid;
}

void DeviceBox::addNode(VirtualDevice& node) {
    if (containsNodeUid(node.nodeUid())) {
        deviceNetworkLogger().error("This virtualDevice has been already added.");
        return;
    }
    NodeHandle handle;
    std::size_t count;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Handle 0 means "no parent", so the wrap skips it: after 0xFFFFFFFF the counter gives 0,
        // then 1, and goes on while a handle is still in use.
        do {
            handle = ++m_handleCounter;
        } while (handle == 0 || m_nodes.count(handle) != 0);
        m_nodes.emplace(handle, NodeRef(&node));
        count = m_nodes.size();
        m_updateId.fetch_add(1);
    }

    // The lowest version on the path to the root decides the header compression. A node keeps its
    // NodeUid when it reconnects, so a device can make two nodes each other's parent: the walk
    // stops after as many steps as the table has nodes.
    InteropVersion lowest = node.version();
    std::size_t steps = 0;
    // The mutex is free here because getParent and getNode take it. With three nodes in the table
    // and two of them each other's parent, the fourth step exceeds the count and ends the walk.
    for (NodeHandle at = getParent(handle); at != 0; at = getParent(at)) {
        if (++steps > count) {
            deviceNetworkLogger().error("Node {} has no root: its parents form a cycle", HandleText{handle});
            return;
        }
        const InteropVersion parent = getNode(at)->version();
        if (parent < lowest)
            lowest = parent;
    }
    // A node of version 5.4 behind a parent of 5.1 has 5.1 as its lowest, so no request is sent.
    if (!(lowest < kHeaderCompressionVersion)) {
        const uint8_t feature = static_cast<uint8_t>(LinkFeature::HeaderCompression);
        node.push(kindByte(PacketKind::FeatureRequest), &feature, 1);
    }
}

void DeviceBox::removeNode(VirtualDevice& node) {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool removed = false;
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        if (it->second.get() == &node) {
            it = m_nodes.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        m_updateId.fetch_add(1);
}

bool DeviceBox::containsNodeUid(NodeUid uid) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_nodes.begin(), m_nodes.end(),
                       [uid](const auto& entry) { return entry.second->nodeUid() == uid; });
}

DeviceBox::NodeRef DeviceBox::getNode(NodeHandle handle) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_nodes.find(handle);
    if (it == m_nodes.end())
        noSuchHandle();
    // The counted reference keeps the node alive for the caller even if removeNode runs right
    // after the lock is dropped.
    return it->second;
}

NodeHandle DeviceBox::getParent(NodeHandle handle) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return parentOfLocked(handle);
}

// The caller holds m_mutex.
NodeHandle DeviceBox::parentOfLocked(NodeHandle handle) const {
    const auto it = m_nodes.find(handle);
    if (it == m_nodes.end())
        noSuchHandle();
    const NodeUid parent = it->second->parentUid();
    if (parent == kRootParentUid)
        return 0;
    for (const auto& [candidate, node] : m_nodes)
        if (node->nodeUid() == parent)
            return candidate;
    throw std::runtime_error("Node is dead");
}

std::vector<NodeHandle> DeviceBox::handles() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<NodeHandle> all;
    all.reserve(m_nodes.size());
    for (const auto& entry : m_nodes)
        all.push_back(entry.first);
    return all;
}

std::size_t DeviceBox::nodeCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nodes.size();
}

void DeviceBox::setHandleCounterForTesting(uint32_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handleCounter = value;
}

} // namespace Ondrix::DeviceNetwork
