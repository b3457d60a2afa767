#pragma once
// The device network's own types of the node protocol.

#include <Ondrix/DeviceNetwork/Types.h>

#include <cstdint>

namespace Ondrix::DeviceNetwork {

// Given by the host to each link address at its first packet; unique within a network.
using NodeUid = uint64_t;
// The parent id of a root node.
constexpr NodeUid kRootParentUid = ~0ull;

struct InteropVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
};

inline bool operator<(const InteropVersion& a, const InteropVersion& b) {
    if (a.major != b.major)
        return a.major < b.major;
    if (a.minor != b.minor)
        return a.minor < b.minor;
    return a.patch < b.patch;
}

// The host speaks 5.2.0 and accepts nodes of major version 5; header compression needs 5.2 on the
// whole path to the root.
constexpr InteropVersion kHostInteropVersion{5, 2, 0};
constexpr uint32_t kSupportedMajorVersion = 5;
constexpr InteropVersion kHeaderCompressionVersion{5, 2, 0};

// A task's status in StatusTask packets; values above 3 are protocol violations.
enum class TaskStatus : uint8_t { Created = 0, Run = 1, Finished = 2, Fail = 3 };

enum class LinkFeature : uint8_t { HeaderCompression = 0 };

} // namespace Ondrix::DeviceNetwork
