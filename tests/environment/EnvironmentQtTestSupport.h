#pragma once

// Helpers of the environment editor's Qt model tests: records to load, and the registrations
// start-up makes.

#include "environment/core/VuntEnvironmentRigidField.h"
#include "records/RigidBar.h"

#include <QByteArray>

#include <cstddef>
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

// A "yellow" rigid record of side x side cells holding up to `bars` bars at random places the
// field accepts, the same for one seed.
QByteArray randomRigidRecord(int side, std::size_t bars, unsigned seed);

// A window of the given size whose open(record) pushes the rigid editor page (named `name`) onto
// its stack, without a transition, and answers the page.
QByteArray editorPageWindowQml(int width, int height, const char* name, const char* color = "white");

inline Ondrix::Records::RigidBar bar(int32_t x, int32_t y, int rotation = 0, int lockKind = 0) {
    return {x, y, OndrixService::barProperties(rotation, lockKind)};
}

} // namespace EnvironmentQtTest
