#pragma once
// The node tree a network finds behind each of its devices, as text for ondrix-usb-list.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace Ondrix::DeviceNetwork {

class Network;

// Waits until the network's node table holds a node and has stayed the same for `settle`, or
// until `wait` has passed; answers whether it settled. Nodes connect one after another, and a
// device says nowhere how many it has.
bool waitForSettledNodeTree(Network& network, std::chrono::milliseconds wait,
                            std::chrono::milliseconds settle);

// Per device path, one line a node: "node <handle>  uid <hex>  version <major.minor.patch>  tasks
// <ids>", each child under its parent and two spaces further in. A node whose parent is not in
// the table stands at the top.
std::map<std::string, std::vector<std::string>> describeNodeTrees(Network& network);

} // namespace Ondrix::DeviceNetwork
