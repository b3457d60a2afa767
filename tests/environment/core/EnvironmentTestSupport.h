#pragma once

#include "environment/core/RigidEditorField.h"
#include "records/VuntEnvironmentRigidScheme.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace EnvironmentTest {

// A built-in scheme by name; an unknown name gives the all-zero fallback scheme.
Ondrix::Records::VuntEnvironmentRigidScheme scheme(const std::string& name);
std::shared_ptr<const OndrixService::RigidEditorField::Cache> editorCache(const std::string& name);
// The six built-in scheme names and "" for the fallback.
std::vector<std::string> allSchemeNames();

inline Ondrix::Records::RigidBar bar(int32_t x, int32_t y, int rotation = 0, int lockKind = 0) {
    return {x, y, OndrixService::barProperties(rotation, lockKind)};
}

// Adds up to `count` acceptable bars at random cells and rotations (a fixed seed per caller).
void placeRandomAcceptableBars(OndrixService::RigidEditorField& field, int count, std::mt19937& random);

} // namespace EnvironmentTest
