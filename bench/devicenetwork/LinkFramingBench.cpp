// Link framing speed: parsing a device's incoming bytes, and pushing packets (one by one, or each
// address's run of packets at once) then filling USB buffers, for streams of 255-byte and 128-byte data
// packets and a mixed stream (statuses, compressed headers, 128-byte parts).
//
// Reported per benchmark, all on the wall clock: bytes_per_second; ratio_usb2_hs = bytes per second /
// 53,248,000 (13 packets of 512 bytes per 125 us microframe, the USB 2.0 high-speed bulk maximum); copy_ratio
// = our bytes per second / a plain memcpy of the same bytes in the same run, in the same buffer sizes (the
// machines are shared, so only ratios measured together mean much).

#include "bench/BenchRepetitions.h"
#include "link/InDeviceBlender.h"
#include "link/LinkParser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Ondrix::DeviceNetwork;

namespace {

constexpr double kUsb2HighSpeedBytesPerSecond = 53'248'000.0;
constexpr std::size_t kTransferSize = 512;
constexpr std::size_t kStreamBytes = 1 << 20;

using Bytes = std::vector<uint8_t>;

// The receiving stream a node would be, reduced to counting: the framing's cost alone.
class CountingStream final : public IStreamBlender {
public:
    explicit CountingStream(const StreamTable& table) : m_table(table) {}
    bool accept(uint8_t, const uint8_t* payload, uint32_t size) override {
        bytes += size;
        if (size > 0)
            checksum += payload[0];
        return true;
    }
    int payloadSize(uint8_t kind) const override {
        const StreamBlock* block = m_table.find(static_cast<uint8_t>(kind - kFirstDataKind));
        return block ? block->size : -1;
    }
    uint64_t bytes = 0;
    uint64_t checksum = 0;

private:
    StreamTable m_table;
};

class Sync final : public IDeviceSyncBlender {
public:
    std::shared_ptr<IStreamBlender> createStream(OutgoingStream&, IDeviceBlender&) override {
        return std::make_shared<CountingStream>(table);
    }
    StreamTable table;
};

enum class Mix { Data255, Data128, Mixed };

// Stream ids: 0 = 255 bytes, 1 = 128 bytes, both Event streams the device writes.
StreamTable benchTable() {
    StreamTable table;
    table.registerBlock(StreamBlock{0, 255, 0});
    table.registerBlock(StreamBlock{1, 128, 0});
    return table;
}

struct Packet {
    uint8_t address;
    uint8_t kind;
    Bytes payload;
};

// The packet sequence of one kind of stream, from two addresses, each sending two in a row.
std::vector<Packet> packetCycle(Mix mix) {
    const Bytes status(17, 1);
    switch (mix) {
    case Mix::Data255:
        return {{1, kFirstDataKind, Bytes(255, 7)},
                {1, kFirstDataKind, Bytes(255, 8)},
                {2, kFirstDataKind, Bytes(255, 9)},
                {2, kFirstDataKind, Bytes(255, 10)}};
    case Mix::Data128:
        return {{1, kFirstDataKind + 1, Bytes(128, 7)},
                {1, kFirstDataKind + 1, Bytes(128, 8)},
                {2, kFirstDataKind + 1, Bytes(128, 9)},
                {2, kFirstDataKind + 1, Bytes(128, 10)}};
    case Mix::Mixed:
        return {{1, kindByte(PacketKind::StatusTask), status}, {1, kFirstDataKind + 1, Bytes(128, 3)},
                {1, kFirstDataKind + 1, Bytes(128, 4)},        {2, kindByte(PacketKind::StatusTask), status},
                {2, kFirstDataKind + 1, Bytes(128, 5)},        {1, kindByte(PacketKind::StatusTask), status}};
    }
    return {};
}

// About kStreamBytes of wire bytes, compressed headers where the address repeats.
Bytes wireStream(Mix mix) {
    const std::vector<Packet> cycle = packetCycle(mix);
    Bytes wire;
    int last = -1;
    while (wire.size() < kStreamBytes) {
        for (const Packet& p : cycle) {
            if (p.address == last) {
                wire.push_back(static_cast<uint8_t>(kCompressedHeaderBit | p.kind));
            } else {
                wire.push_back(p.address);
                wire.push_back(p.kind);
            }
            last = p.address;
            wire.insert(wire.end(), p.payload.begin(), p.payload.end());
        }
    }
    return wire;
}

// Copies `bytes` in transfer-sized pieces, as a plain stand-in for moving them; answers seconds.
double copySeconds(const Bytes& bytes, int64_t rounds) {
    Bytes target(kTransferSize);
    const auto start = std::chrono::steady_clock::now();
    for (int64_t r = 0; r < rounds; ++r) {
        for (std::size_t at = 0; at < bytes.size(); at += kTransferSize) {
            const std::size_t n = std::min(kTransferSize, bytes.size() - at);
            std::memcpy(target.data(), bytes.data() + at, n);
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, uint64_t bytes, double seconds, const Bytes& sample) {
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    const double perSecond = static_cast<double>(bytes) / seconds;
    const int64_t rounds = std::max<int64_t>(1, static_cast<int64_t>(bytes / sample.size()));
    const double copyPerSecond =
        static_cast<double>(sample.size()) * static_cast<double>(rounds) / copySeconds(sample, rounds);
    state.counters["ratio_usb2_hs"] = perSecond / kUsb2HighSpeedBytesPerSecond;
    state.counters["copy_ratio"] = perSecond / copyPerSecond;
}

void BM_Parse(benchmark::State& state, Mix mix) {
    Sync sync;
    sync.table = benchTable();
    auto blender = std::make_unique<DeviceBlender>(sync);
    const Bytes wire = wireStream(mix);
    uint64_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        LinkParser parser(*blender);
        for (std::size_t at = 0; at < wire.size(); at += kTransferSize)
            parser.parse(wire.data() + at, std::min(kTransferSize, wire.size() - at));
        bytes += wire.size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report(state, bytes, seconds, wire);
}

// The blender with the benchmark's streams announced on addresses 1 and 2 (Event streams, so
// nothing is replaced) and header compression on, drained.
std::unique_ptr<DeviceBlender> announcedBlender(Sync& sync) {
    auto blender = std::make_unique<DeviceBlender>(sync);
    for (uint8_t address : {1, 2}) {
        OutgoingStream& out = blender->outgoing(address);
        out.setReplaceStaleStates(false);
        for (const StreamBlock& block : {StreamBlock{0, 255, 0}, StreamBlock{1, 128, 0}}) {
            uint8_t bytes[StreamBlock::kWireSize];
            block.toBytes(bytes);
            out.push(kindByte(PacketKind::Broadcast), bytes, StreamBlock::kWireSize);
        }
        out.push(kindByte(PacketKind::FeatureRequest), std::array<uint8_t, 1>{0}.data(), 1);
    }
    Bytes buffer(kTransferSize);
    while (blender->write(buffer.data(), buffer.size()) > 0) {
    }
    return blender;
}

// Pushes a cycle's packets into the queues of their addresses until they refuse, then fills
// 512-byte buffers until the queues are empty; repeats until kStreamBytes went out. `batched`:
// each run of packets of one address in the cycle is pushed at once, under one lock.
void pushThenFill(benchmark::State& state, Mix mix, bool batched) {
    Sync sync;
    auto blender = announcedBlender(sync);
    const std::vector<Packet> cycle = packetCycle(mix);
    Bytes buffer(kTransferSize);

    // Each node holds its address's queue, as the node tree does.
    struct Run {
        OutgoingStream* queue;
        std::vector<OutgoingPacket> packets;
    };
    std::vector<Run> runs;
    for (const Packet& p : cycle) {
        OutgoingStream* queue = &blender->outgoing(p.address);
        const OutgoingPacket packet{p.kind, p.payload.data(), static_cast<uint32_t>(p.payload.size())};
        if (batched && !runs.empty() && runs.back().queue == queue)
            runs.back().packets.push_back(packet);
        else
            runs.push_back({queue, {packet}});
    }

    uint64_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        uint64_t sent = 0;
        while (sent < kStreamBytes) {
            bool refused = false;
            while (!refused) {
                for (const Run& run : runs) {
                    const std::size_t count = run.packets.size();
                    const bool all = count == 1 ? run.queue->push(run.packets[0].kind, run.packets[0].payload,
                                                                  run.packets[0].size)
                                                : run.queue->push(run.packets.data(), count) == count;
                    if (!all) {
                        refused = true;
                        break;
                    }
                }
            }
            for (std::size_t n; (n = blender->write(buffer.data(), buffer.size())) > 0;) {
                benchmark::DoNotOptimize(buffer.data());
                sent += n;
            }
        }
        bytes += sent;
    }
    // Read before the sample stream is built: in one argument list the order is unspecified, and
    // building the stream first would count its time as pushing and filling.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report(state, bytes, seconds, wireStream(mix));
}

void BM_PushThenFill(benchmark::State& state, Mix mix) {
    pushThenFill(state, mix, false);
}

void BM_PushBatchesThenFill(benchmark::State& state, Mix mix) {
    pushThenFill(state, mix, true);
}

// Real time throughout: ratio_usb2_hs comes from the wall clock, and so must bytes_per_second.
// Each run also reports its repetitions' median and range (min, max) of every counter.
double minimum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
double maximum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

void configure(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->ComputeStatistics("min", minimum)
        ->ComputeStatistics("max", maximum);
}

} // namespace

BENCHMARK_CAPTURE(BM_Parse, data255, Mix::Data255)->Apply(configure);
BENCHMARK_CAPTURE(BM_Parse, data128, Mix::Data128)->Apply(configure);
BENCHMARK_CAPTURE(BM_Parse, mixed, Mix::Mixed)->Apply(configure);
BENCHMARK_CAPTURE(BM_PushThenFill, data255, Mix::Data255)->Apply(configure);
BENCHMARK_CAPTURE(BM_PushThenFill, data128, Mix::Data128)->Apply(configure);
BENCHMARK_CAPTURE(BM_PushThenFill, mixed, Mix::Mixed)->Apply(configure);
BENCHMARK_CAPTURE(BM_PushBatchesThenFill, data255, Mix::Data255)->Apply(configure);
BENCHMARK_CAPTURE(BM_PushBatchesThenFill, data128, Mix::Data128)->Apply(configure);
BENCHMARK_CAPTURE(BM_PushBatchesThenFill, mixed, Mix::Mixed)->Apply(configure);

int main(int argc, char** argv) {
    // Unless told otherwise: three repetitions of each, interleaved; the table then shows only
    // their median, min and max.
    BenchRepetitions arguments(argc, argv, 3);
    std::vector<char*> withAggregates(arguments.argv(), arguments.argv() + arguments.argc());
    std::string aggregatesOnly = "--benchmark_report_aggregates_only=true";
    withAggregates.push_back(aggregatesOnly.data());
    int count = static_cast<int>(withAggregates.size());
    withAggregates.push_back(nullptr);
    benchmark::Initialize(&count, withAggregates.data());
    if (benchmark::ReportUnrecognizedArguments(count, withAggregates.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
