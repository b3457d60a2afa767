#pragma once

#include "link/NodeTypes.h"

#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace Ondrix::DeviceNetwork {

class VirtualDevice;

// The node table of a network: every complete node under its handle, the handle counter, the
// update id callers poll, and every NodeUid made for the network.
class DeviceBox : public InterfaceContract::InterfacedObject {
public:
    using NodeRef = InterfaceContract::InterfacedObjectRef<VirtualDevice>;
    using UidClock = std::function<NodeUid()>;

    // The steady clock in nanoseconds.
    static NodeUid steadyClockNanoseconds();

    // `clock` gives NodeUid candidates; tests and fuzzers pass a counter.
    explicit DeviceBox(UidClock clock = steadyClockNanoseconds) : m_clock(std::move(clock)) {}

    // A NodeUid from the clock, read again until it is new to the network.
    NodeUid makeNodeUid();

    // Enters a complete node under a fresh handle and, when every node on its path to the root
    // speaks 5.2 or later, turns header compression on for its address. Runs on the read thread;
    // a parent that left the table meanwhile throws and ends that thread.
    void addNode(VirtualDevice& node);
    // Takes every entry of the node out (update id +1 when there was one).
    void removeNode(VirtualDevice& node);
    bool containsNodeUid(NodeUid uid) const;

    // Throw std::out_of_range "invalid map<K, T> key" for a handle not in the table.
    NodeRef getNode(NodeHandle handle) const;
    // 0 for a root; throws "Node is dead" when the parent is not in the table.
    NodeHandle getParent(NodeHandle handle) const;
    // Ascending.
    std::vector<NodeHandle> handles() const;
    std::size_t nodeCount() const;

    uint32_t updateId() const { return m_updateId.load(); }
    void bumpUpdateId() { m_updateId.fetch_add(1); }

    // Tests: the last handle value tried, to reach the wrap of the counter.
    void setHandleCounterForTesting(uint32_t value);

private:
    NodeHandle parentOfLocked(NodeHandle handle) const;

    const UidClock m_clock;
    mutable std::mutex m_mutex;
    std::map<NodeHandle, NodeRef> m_nodes;
    uint32_t m_handleCounter = 0;
    std::atomic<uint32_t> m_updateId{0};
    std::vector<NodeUid> m_nodeUids;
};

} // namespace Ondrix::DeviceNetwork
