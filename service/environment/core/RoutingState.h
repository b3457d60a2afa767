#pragma once

#include "environment/core/Array2d.h"
#include "environment/core/OndrixMath.h"

#include <cstdint>
#include <vector>

namespace OndrixService {

// Joint fitted at a routing cell.
enum JointKind : int32_t {
    kJointNone = 0,
    kJointStraight = 1,
    kJointCorner = 2,
    kJointTee = 3,
    kJointCross = 4,
    kJointEnd = 5,
};

// One cell of the cable grid: the cells its cable joins it to, the network (socket index) that
// holds it, its distance in links from that socket, and its joint.
struct RoutingCell {
    std::vector<CellVector> links;
    int32_t route = -1;
    int32_t depth = 0;
    int32_t joint = kJointNone;
};

// A power socket on a border cell; barsCount is the bars its network powers.
struct PowerSocket {
    CellVector position;
    int32_t barsCount = 0;

    bool operator==(const PowerSocket& other) const {
        return position == other.position && barsCount == other.barsCount;
    }
};

// The cables and sockets of one environment: the unit of the routing history and files. The
// index of a socket is the id of its network.
struct RoutingState {
    Array2d<RoutingCell> routingCells;
    std::vector<PowerSocket> powerSockets;
};

// The patch and joint counts of a cabling.
struct RoutingCounts {
    int32_t x0 = 0; // one-link patches
    int32_t x1 = 0; // two-link patches
    int32_t straightJoints = 0;
    int32_t cornerJoints = 0;
    int32_t tJoints = 0;
    int32_t crossJoints = 0;

    bool operator==(const RoutingCounts& o) const {
        return x0 == o.x0 && x1 == o.x1 && straightJoints == o.straightJoints &&
               cornerJoints == o.cornerJoints && tJoints == o.tJoints && crossJoints == o.crossJoints;
    }
};

// The direction class of an offset between two cells: 0 +x, 1 +y, 2 -x, 3 -y; a longer offset
// (a link to a bar's own cell) falls into the class of its dominant axis.
inline int directionClass(int dx, int dy) {
    if (dy > dx) {
        return dy > -dx ? 1 : 2;
    }
    return dy > -dx ? 0 : 3;
}

} // namespace OndrixService
