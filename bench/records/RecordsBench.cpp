/*
 * Times the binary encoding and decoding of a rigid record of 1000 bars, and its trip through
 * Base64 text. One helper builds the record before each timed loop, so a loop measures conversion
 * alone. Throughput is counted in bytes of the binary block, for the text trip too, while encode
 * and decode also report bars per second.
 */
#include "records/Base64.h"
#include "records/VuntEnvironmentRigid.h"

#include <benchmark/benchmark.h>

using namespace Ondrix::Records;

namespace {

// A 200 x 200 field with the given number of bars, many at two-byte coordinates.
VuntEnvironmentRigid makeRigid(std::size_t barCount) {
    VuntEnvironmentRigid record;
    record.schemeName = "yellow";
    record.size = {200, 200};
    record.barLength = 1.0728674f;
    record.barProportion = 0.3130406f;
    record.cellSize = 0.6f;
    std::vector<RigidBar> bars;
    for (std::size_t i = 0; i < barCount; ++i) {
        // For i = 999 this gives 199, 199 and 7. Up to 1000 bars each coordinate pair is distinct;
        // bar 1000 comes back to 0, 0 with 8 as its third value.
        bars.push_back(RigidBar{static_cast<int32_t>(i % 200), static_cast<int32_t>(i / 5 % 200),
                                static_cast<uint8_t>(i % 16)});
    }
    record.fromRigidBars(bars);
    return record;
}

void RigidEncode(benchmark::State& state) {
    const auto record = makeRigid(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto block = record.serialize();
        // The last block's size stands for every pass, as the same const record is serialized each
        // time.
        bytes = block.size();
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(RigidEncode)->Arg(1000);

void RigidDecode(benchmark::State& state) {
    const auto block = makeRigid(static_cast<std::size_t>(state.range(0))).serialize();
    for (auto _ : state) {
        auto record = VuntEnvironmentRigid::deserialize(block);
        benchmark::DoNotOptimize(record.bars.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(RigidDecode)->Arg(1000);

// The same record as stored text: Base64url and back.
void RigidTextRoundTrip(benchmark::State& state) {
    const auto block = makeRigid(static_cast<std::size_t>(state.range(0))).serialize();
    for (auto _ : state) {
        auto record = VuntEnvironmentRigid::deserialize(Base64::decode(Base64::encode(block)));
        benchmark::DoNotOptimize(record.bars.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(RigidTextRoundTrip)->Arg(1000);

} // namespace
