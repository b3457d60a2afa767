/*
 * Holds the built-in schemes as constants and finds them by name. Each call to table() assembles
 * every scheme through makeScheme, and find() moves the match out of that temporary list, so
 * callers own what they get and can change it without affecting later lookups. The grids are laid
 * out in the index order that footprintAt computes.
 */
#include "records/VuntEnvironmentRigidScheme.h"

namespace Ondrix::Records {

namespace {

using Footprint = std::array<int32_t, VuntEnvironmentRigidScheme::kFootprintSide *
                                          VuntEnvironmentRigidScheme::kFootprintSide>;

// Rows from dy = +3 down to dy = -3.
constexpr Footprint kFootprintPuzzle = {
    0, 0,  0,  0,  0,  0,  0, //
    0, 0,  10, 10, 10, 0,  0, //
    0, 10, 10, 10, 10, 10, 0, //
    5, 47, 31, 31, 31, 47, 5, //
    0, 10, 10, 10, 10, 10, 0, //
    0, 0,  10, 10, 10, 0,  0, //
    0, 0,  0,  0,  0,  0,  0, //
};

// The bar bits lie at dx = -1 to +2, so the pattern is centred half a cell right of the origin,
// matching the scheme's x offset of 0.3 at cell size 0.6. In the middle row 47 is 32 + 15, an end
// cell refusing all four rotations, and 31 is 16 + 15, a covered cell refusing them too.
constexpr Footprint kFootprintYellow = {
    0, 0, 0,  0,  0,  0,  0, //
    0, 0, 0,  8,  8,  0,  0, //
    0, 0, 8,  10, 10, 8,  0, //
    0, 1, 47, 31, 31, 47, 4, //
    0, 0, 2,  10, 10, 2,  0, //
    0, 0, 0,  2,  2,  0,  0, //
    0, 0, 0,  0,  0,  0,  0, //
};

// Covers two cells, dx = 0 and +1, so it also needs the half-cell offset. Two schemes share it.
constexpr Footprint kFootprintCeiling = {
    0, 0, 0, 0,  0,  0, 0, //
    0, 0, 0, 0,  0,  0, 0, //
    0, 0, 0, 8,  8,  0, 0, //
    0, 0, 1, 31, 31, 4, 0, //
    0, 0, 0, 2,  2,  0, 0, //
    0, 0, 0, 0,  0,  0, 0, //
    0, 0, 0, 0,  0,  0, 0, //
};

// Covers dx = -1 to +1 and needs no offset. The 5 beyond each end refuses rotations 0 and 2; the
// 10 above and below refuses 1 and 3.
constexpr Footprint kFootprintCustom3x = {
    0, 0, 0,  0,  0,  0, 0, //
    0, 0, 0,  0,  0,  0, 0, //
    0, 0, 10, 10, 10, 0, 0, //
    0, 5, 31, 31, 31, 5, 0, //
    0, 0, 10, 10, 10, 0, 0, //
    0, 0, 0,  0,  0,  0, 0, //
    0, 0, 0,  0,  0,  0, 0, //
};

// Slope comes before proportion here, unlike in the rigid record; swapped floats would still
// compile.
VuntEnvironmentRigidScheme makeScheme(const char* name, float barLength, float barSlope, float barProportion,
                                      float cellSize, float offsetX, float offsetY,
                                      const Footprint& footprint, std::vector<int32_t> borderProfile) {
    VuntEnvironmentRigidScheme scheme;
    scheme.name = name;
    scheme.barLength = barLength;
    scheme.barSlope = barSlope;
    scheme.barProportion = barProportion;
    scheme.cellSize = cellSize;
    scheme.barOffset = {offsetX, offsetY};
    scheme.footprint = footprint;
    scheme.borderProfile = std::move(borderProfile);
    return scheme;
}

} // namespace

std::vector<VuntEnvironmentRigidScheme> VuntEnvironmentRigidScheme::table() {
    // In a border profile such as {10, 8, 0}, rotations 1 and 3 are refused at the edge, only 3
    // one cell in, and none at distance 2.
    return {
        makeScheme("puzzle", 1.5f, 0.0f, 0.33333334f, 0.6f, 0.0f, 0.0f, kFootprintPuzzle, {10, 10, 0}),
        makeScheme("puzzle58", 1.5f, 0.0f, 0.33333334f, 0.58f, 0.0f, 0.0f, kFootprintPuzzle, {10, 10, 0}),
        makeScheme("yellow", 1.0728674f, -0.055555996f, 0.3130406f, 0.6f, 0.3f, 0.0f, kFootprintYellow,
                   {10, 8, 0}),
        makeScheme("ceiling", 0.8711705f, -0.100857064f, 0.4f, 0.6f, 0.3f, 0.0f, kFootprintCeiling,
                   {8, 0, 0}),
        makeScheme("custom2x", 1.0728674f, -0.055555996f, 0.3130406f, 0.6f, 0.3f, 0.0f, kFootprintCeiling,
                   {8, 0, 0}),
        makeScheme("custom3x", 1.5f, 0.0f, 0.3333f, 0.6f, 0.0f, 0.0f, kFootprintCustom3x, {10, 0, 0}),
    };
}

std::optional<VuntEnvironmentRigidScheme> VuntEnvironmentRigidScheme::find(const std::string& name) {
    for (auto& scheme : table()) {
        if (scheme.name == name) {
            // The loop variable refers to a list element, so without the move the scheme would be
            // copied.
            return std::move(scheme);
        }
    }
    return std::nullopt;
}

} // namespace Ondrix::Records
