/*
 * Checks the byte layout of the simulation settings record and the visibility kernel computed from
 * those settings. The record is compared with one fixed byte sequence in both directions. The
 * kernel is compared with tabulated values and tried with extreme settings, then read back by
 * position, which needs the same cell size the grid was built with.
 */
#include "environment/core/Float4x2dArray.h"
#include "environment/core/VisibilityKernel.h"
#include "environment/core/VuntSimulationSettings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

const Serialization::Bytes kDefaultBytes = {0xCD, 0xCC, 0xCC, 0x3D, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00,
                                            0xC8, 0x41, 0x6F, 0x12, 0x83, 0x3A, 0x00, 0x00, 0x70, 0x42};

TEST(SimulationSettings, DefaultRecordBytes) {
    EXPECT_EQ(VuntSimulationSettings{}.serialize(), kDefaultBytes);
    const auto decoded = VuntSimulationSettings::deserialize(kDefaultBytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, VuntSimulationSettings{});
}

// Bytes past the twentieth are ignored, so 27 decode and 19 do not. The resize either cuts the
// default record short or pads it with 0xFF.
TEST(SimulationSettings, DecoderTakesTwentyBytesOrNothing) {
    struct Case {
        std::size_t size;
        bool decoded;
    };
    const Case cases[] = {{0, false}, {1, false}, {19, false}, {20, true}, {27, true}};
    for (const Case& c : cases) {
        Serialization::Bytes bytes = kDefaultBytes;
        bytes.resize(c.size, 0xFF);
        EXPECT_EQ(VuntSimulationSettings::deserialize(bytes).has_value(), c.decoded) << c.size;
    }
    EXPECT_FALSE(VuntSimulationSettings::deserialize(nullptr, 20));

    VuntSimulationSettings odd;
    odd.cameraHeight = 2;
    odd.markerAngle = -0.0f;
    const auto bytes = odd.serialize();
    // 2.0f is 0x40000000, stored low byte first from offset 4, so byte 4 is 0x00 and byte 7 is
    // 0x40.
    EXPECT_EQ(bytes[4], 0x00);
    EXPECT_EQ(bytes[7], 0x40);
    EXPECT_EQ(*VuntSimulationSettings::deserialize(bytes), odd);
}

TEST(VisibilityKernel, DefaultKernelValues) {
    const VuntSimulationSettings settings;
    const Array2d<float> grid = makeVisibilityKernelGrid(settings, 0.1f, {50, 50});
    // Both corners are inclusive, so a half size of 50 gives 101 cells per axis.
    EXPECT_EQ(grid.rect(), (IntRect{-50, -50, 50, 50}));
    EXPECT_EQ(grid.size(), 101u * 101u);
    struct Case {
        int x, y;
        float value;
    };
    const Case cases[] = {{0, 0, 0.009f},   {10, 0, 0.998f}, {20, 0, 0.880f},  {30, 0, 0.258f},
                          {-10, 0, 0.028f}, {0, 10, 0.809f}, {10, 10, 0.986f}, {50, 0, 0.014f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(grid(c.x, c.y), c.value, 1e-3) << c.x << "," << c.y;
    }
    // The kernel is symmetric about the looking direction.
    EXPECT_FLOAT_EQ(grid(17, 23), grid(17, -23));
    // Right at the point the rear term is measured from, its direction is undefined: 0.
    EXPECT_EQ(grid(2, 0), 0.0f);
    // With cells twice as large the same point falls on x = 1, since 2 * 0.1 = 1 * 0.2.
    EXPECT_EQ(makeVisibilityKernelGrid(settings, 0.2f, {50, 50})(1, 0), 0.0f);
}

TEST(VisibilityKernel, DegenerateSettings) {
    VuntSimulationSettings flat;
    flat.cameraHeight = 0;
    // Height and offset are both zero here, which leaves no direction to measure an angle from;
    // the result is the 0.001 floor, not NaN.
    EXPECT_EQ(VisibilityKernel(flat, 0.1f).valueAt(0, 0), 0.001f);

    const VuntSimulationSettings defaults; // a kernel reads the settings it was made from
    VuntSimulationSettings wide;
    wide.markerAngle = 90;
    VuntSimulationSettings narrow;
    narrow.markerAngle = 0;
    const VisibilityKernel wideKernel(wide, 0.1f), narrowKernel(narrow, 0.1f), normal(defaults, 0.1f);
    EXPECT_GT(wideKernel.valueAt(40, 0), normal.valueAt(40, 0));
    EXPECT_LT(narrowKernel.valueAt(20, 0), 0.01f);
    for (int x = -50; x <= 50; x += 7) {
        for (int y = -50; y <= 50; y += 7) {
            const float value = normal.valueAt(x, y);
            EXPECT_TRUE(value >= 0 && value <= 1) << x << "," << y;
        }
    }
}

TEST(VisibilityKernel, SamplingRoundsAndReadsOutsideAsFloor) {
    const VuntSimulationSettings settings;
    const Array2d<float> grid = makeVisibilityKernelGrid(settings, 0.1f, {50, 50});
    struct Case {
        float px, py;
        int x, y;
    };
    // The position divided by the cell size is rounded to the nearest cell: 0.26 / 0.1 = 2.6 reads
    // cell 3, where truncation would read 2, and -0.26 mirrors it to -3.
    const Case inside[] = {{1.0f, 0.0f, 10, 0},
                           {1.04f, -0.04f, 10, 0},
                           {0.26f, 0.0f, 3, 0},
                           {-0.26f, 0.0f, -3, 0},
                           {5.0f, 5.0f, 50, 50}};
    for (const Case& c : inside) {
        EXPECT_EQ(sampleVisibilityKernel(grid, 0.1f, c.px, c.py), grid(c.x, c.y)) << c.px << "," << c.py;
    }
    // 5.06 / 0.1 = 50.6 rounds to 51, one past the edge. NaN belongs to no cell, and converting it
    // to an integer would be undefined.
    EXPECT_EQ(sampleVisibilityKernel(grid, 0.1f, 5.06f, 0.0f), 0.001f);
    EXPECT_EQ(sampleVisibilityKernel(grid, 0.1f, 0.0f, -7.0f), 0.001f);
    EXPECT_EQ(sampleVisibilityKernel(grid, 0.1f, NAN, 0.0f), 0.001f);
}

TEST(VisibilityKernel, CameraLooksAheadAndDown) {
    VuntSimulationSettings settings;
    // The camera looks along its own +z, which the rotation turns to about (0.906, -0.423, 0).
    const auto axis = cameraOrientation(settings).rotate({0, 0, 1});
    const float pitch = 25.0f * 0.017453292f;
    EXPECT_NEAR(axis[0], std::cos(pitch), 1e-6);
    EXPECT_NEAR(axis[1], -std::sin(pitch), 1e-6);
    EXPECT_NEAR(axis[2], 0.0f, 1e-6);
}

} // namespace
