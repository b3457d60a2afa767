/*
 * Builds the expected contents of three storage groups as maps from name to text, so that a test
 * can compare a whole group with one equality check. The environment and server entries are
 * literal texts, while the placement texts are made from a table of numbers by the record code. In
 * each group the ".default" entry holds the name of another entry.
 */
#pragma once

// What a first start on an empty store leaves in each group, written out independently of the
// code under test.
#include "records/Base64.h"
#include "records/VuntPlacement.h"

#include <map>
#include <string>

namespace LocalStorageTestData {

using Group = std::map<std::string, std::string>;

inline Group expectedEnvironmentGroup() {
    return {
        {"Fenrik", "AAVSaWdpZBcABnllbGxvdwQEBAABAQMBAQEDAAEAAA"},
        {"FenrikExtended", "AAVSaWdpZBcABnllbGxvdwUFBAEEAAIAAAQCAQABAQ"},
        {"FenrikX2", "AAVSaWdpZCMABnllbGxvdwgECAcBAQUAAAUDAAABAQEDAAEAAAMCAgUBAg"},
        {"FenrikX4", "AAVSaWdpZDIABnllbGxvdwgIDQMFAwABAQEAAAcBAQUAAAEHAAUHAAcFAQYDAQQFAwEEAwMCAAAFAQ"},
        {".default", "Fenrik"},
    };
}

struct Placement {
    const char* name;
    float px, py, pz, rx, ry, rz;
};

// 0.165806f and 0.16580628f are different floats, so entries that look alike must not be rounded
// to one shared value.
inline constexpr Placement kPlacements[] = {
    {"Identity", 0, 0, 0, 0, 0, 0},
    {"OculusRiftUniversal", 0.0045f, -0.0365f, 0.0807f, 0.165806f, 0, 1.570796f},
    {"OculusGoUniversal", 0, -0.033f, 0.077f, 0, 0, 1.570796f},
    {"ViveProUniversal", 0, -0.005f, 0.0955f, 0, 0, 0},
    {"PicoGoblin2", 0.038f, -0.039f, 0.078f, 0, 0, 3.141593f},
    {"PicoGoblin2Universal", -0.006f, -0.032f, 0.08f, 0.048869f, 0, -1.570796f},
    {"OculusRiftS", 0, -0.01f, 0.073f, 0.08726646f, 0, 0},
    {"OculusQuest", 0, -0.0365f, 0.0807f, 0.16580628f, 0, -1.5707964f},
};

// Runs through the real serializer and encoder, so a change of the byte format moves these
// expected texts with it; the literal environment texts would stay.
inline std::string placementText(const Placement& p) {
    return Ondrix::Records::Base64::encode(
        Ondrix::Records::VuntPlacement::serialize({p.px, p.py, p.pz}, {p.rx, p.ry, p.rz}));
}

inline Group expectedPlacementGroup() {
    Group group;
    for (const auto& p : kPlacements)
        group[p.name] = placementText(p);
    group[".default"] = "Identity";
    return group;
}

inline Group expectedUpdateServerGroup() {
    return {
        {"update", "http://update.invalid:2020"},
        {"update1", "http://update1.invalid:2020"},
        {".default", "update"},
    };
}

} // namespace LocalStorageTestData
