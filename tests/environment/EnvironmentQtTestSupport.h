#pragma once

// Helpers of the environment editor's Qt model tests: records to load, and the registrations
// start-up makes.

#include "environment/core/VuntEnvironmentRigidField.h"
#include "records/RigidBar.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace EnvironmentQtTest {

// The meta-type aliases and the editor's types, as start-up registers them.
void registerTypes();

// The rigid record of the default environment "FenrikX4" (8 x 8 "yellow", 13 bars).
QByteArray fenrikX4Record();

// A version-1 rigid record with the geometry of the named built-in scheme (all zero for
// another name).
QByteArray rigidRecord(const std::string& scheme, uint64_t width, uint64_t height,
                       const std::vector<Ondrix::Records::RigidBar>& bars = {}, bool ceiling = false,
                       float markersHeight = 0);

inline Ondrix::Records::RigidBar bar(int32_t x, int32_t y, int rotation = 0, int lockKind = 0) {
    return {x, y, OndrixService::barProperties(rotation, lockKind)};
}

} // namespace EnvironmentQtTest
