// The sending side of the link: what a push queues, replaces or refuses, how buffers are filled
// from all queues, and a seeded model test against a plain reference queue.

#include "link/StreamBlender.h"
#include "link/InDeviceBlender.h"
#include "link/LinkParser.h"
#include "support/HangGuard.h"
#include "support/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <map>
#include <random>

using namespace Ondrix::DeviceNetwork;
using namespace Ondrix::DeviceNetwork::Testing;

namespace {

constexpr uint8_t kConnectRequest = kindByte(PacketKind::ConnectRequest);
constexpr uint8_t kStatus = kindByte(PacketKind::StatusTask);
constexpr uint8_t kBroadcast = kindByte(PacketKind::Broadcast);
constexpr uint8_t kFeature = kindByte(PacketKind::FeatureRequest);

class CountingListener final : public IDataUpdateListener {
public:
    // A plain int will do, since the tests of this fixture push from the test thread alone.
    void dataReady() override { ++calls; }
    int calls = 0;
};

// A device blender whose address streams the test reaches directly.
class BlenderTest : public ::testing::Test {
protected:
    BlenderTest() : blender(sync) { blender.setDataListener(&listener); }

    OutgoingStream& stream(uint8_t address) { return blender.outgoing(address); }

    // Registers a descriptor on an address's outgoing table, as the launch's echo does.
    void announce(uint8_t address, const StreamBlock& block) {
        // The descriptor takes effect as soon as it is pushed, but its Broadcast packet also stays
        // queued. Tests that compare the bytes sent afterwards therefore drain first.
        ASSERT_TRUE(stream(address).push(kBroadcast, blockBytes(block).data(), StreamBlock::kWireSize));
    }

    bool push(uint8_t address, uint8_t kind, const Bytes& payload) {
        return stream(address).push(kind, payload.data(), static_cast<uint32_t>(payload.size()));
    }

    Bytes fill(std::size_t capacity) {
        Bytes buffer(capacity);
        // `write` fills the buffer at its full capacity before the resize cuts it down to the
        // bytes written.
        buffer.resize(blender.write(buffer.data(), capacity));
        return buffer;
    }

    // Stops at the first empty fill, so the capacity must be at least 2. With 1 byte a queued
    // packet would never start, and the queue would look empty.
    Bytes drain(std::size_t capacity = 512) {
        Bytes all;
        for (;;) {
            const Bytes part = fill(capacity);
            if (part.empty())
                return all;
            all.insert(all.end(), part.begin(), part.end());
        }
    }

    // The blender is declared last, so it is built after the sync blender and listener it refers
    // to and destroyed before them.
    RecordingSyncBlender sync;
    CountingListener listener;
    DeviceBlender blender;
};

} // namespace

TEST_F(BlenderTest, HeaderCompressionPerAddress) {
    const uint8_t on = 5, off = 6;
    for (uint8_t address : {on, off})
        announce(address, eventBlock(0, 1));
    // Only `on` asks for compression; `off` has the same stream but never sends the request.
    ASSERT_TRUE(push(on, kFeature, {kFeatureHeaderCompression}));
    drain();
    // The last packet on the link comes from a third address.
    announce(7, eventBlock(0, 1));
    ASSERT_EQ(drain(), fullPacket(7, kBroadcast, blockBytes(eventBlock(0, 1))));

    for (uint8_t value : {1, 2, 3})
        ASSERT_TRUE(push(on, kFirstDataKind, {value}));
    ASSERT_TRUE(push(off, kFirstDataKind, {4}));
    // The first packet of `on` needs a full header because address 7 was last on the link. The
    // next two repeat the address and shrink to 1-byte headers, and `off` then changes the
    // address, which takes a full header again.
    EXPECT_EQ(drain(), join({fullPacket(on, kFirstDataKind, {1}), compressedPacket(kFirstDataKind, {2}),
                             compressedPacket(kFirstDataKind, {3}), fullPacket(off, kFirstDataKind, {4})}));
}

TEST_F(BlenderTest, TheFeatureRequestItselfMayGoOutCompressed) {
    ASSERT_TRUE(push(3, kConnectRequest, filled(8, 0)));
    ASSERT_TRUE(push(3, kFeature, {kFeatureHeaderCompression}));
    // The ConnectRequest is first on the link and so has a full header. The request that follows
    // has the same address, and compression already applies to it. Its payload byte 0 is the value
    // of `kFeatureHeaderCompression`.
    EXPECT_EQ(drain(), join({fullPacket(3, kConnectRequest, filled(8, 0)), compressedPacket(kFeature, {0})}));
    EXPECT_TRUE(stream(3).compression());
}

TEST_F(BlenderTest, StaleStateValues) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, Bytes>> pushes;
        Bytes expected;
    };
    // States 3 and 4 hold 2 bytes and 1 byte. Event 10 lists stream 3 in its mask (1 << 3), while
    // event 11 lists only stream 4 (1 << 4), so just event 10 ties its meaning to the value of
    // state 3 queued before it.
    const uint8_t state3 = kFirstDataKind + 3, state4 = kFirstDataKind + 4;
    const uint8_t eventWith3 = kFirstDataKind + 10, eventWithout3 = kFirstDataKind + 11;
    // A replaced value keeps the place of the old one: with state 3, state 4, state 3 pushed, the
    // new state 3 value goes out ahead of state 4. The feature value 1 in the last case is not the
    // compression request, so the headers there stay full.
    const std::vector<Case> cases{
        {"a newer value replaces the queued one",
         {{state3, {1, 1}}, {state3, {2, 2}}},
         fullPacket(1, state3, {2, 2})},
        {"other state kinds between are passed over",
         {{state3, {1, 1}}, {state4, {9}}, {state3, {2, 2}}},
         join({fullPacket(1, state3, {2, 2}), fullPacket(1, state4, {9})})},
        {"an event listing the stream keeps both values, in order",
         {{state3, {1, 1}}, {eventWith3, {7}}, {state3, {2, 2}}},
         join(
             {fullPacket(1, state3, {1, 1}), fullPacket(1, eventWith3, {7}), fullPacket(1, state3, {2, 2})})},
        {"an event not listing the stream is passed over",
         {{state3, {1, 1}}, {eventWithout3, {7}}, {state3, {2, 2}}},
         join({fullPacket(1, state3, {2, 2}), fullPacket(1, eventWithout3, {7})})},
        {"never across a queued control packet",
         {{state3, {1, 1}}, {kFeature, {1}}, {state3, {2, 2}}},
         join({fullPacket(1, state3, {1, 1}), fullPacket(1, kFeature, {1}), fullPacket(1, state3, {2, 2})})},
    };
    for (const Case& c : cases) {
        RecordingSyncBlender freshSync;
        DeviceBlender fresh(freshSync);
        OutgoingStream& out = fresh.outgoing(1);
        for (const StreamBlock& block :
             {stateBlock(3, 2), stateBlock(4, 1), eventBlock(10, 1, 1u << 3), eventBlock(11, 1, 1u << 4)})
            ASSERT_TRUE(out.push(kBroadcast, blockBytes(block).data(), StreamBlock::kWireSize));
        // Sends off the four descriptor packets, so that the second write holds only what the case
        // pushed. The bytes themselves are of no interest.
        Bytes scratch(512);
        fresh.write(scratch.data(), scratch.size());
        for (const auto& [kind, payload] : c.pushes)
            ASSERT_TRUE(out.push(kind, payload.data(), static_cast<uint32_t>(payload.size()))) << c.what;
        Bytes buffer(512);
        buffer.resize(fresh.write(buffer.data(), buffer.size()));
        EXPECT_EQ(buffer, c.expected) << c.what;
    }
}

TEST_F(BlenderTest, AStateValueHalfOnTheLinkIsNotReplaced) {
    announce(1, stateBlock(3, 100));
    drain();
    ASSERT_TRUE(push(1, kFirstDataKind + 3, filled(100, 0)));
    // Of the 102 bytes on the wire, 50 go out: the 2-byte header and 48 payload bytes. Replacing
    // the value now would join the start of the old one to the end of the new one, so the second
    // push has to queue a packet of its own.
    const Bytes first = fill(50);
    ASSERT_TRUE(push(1, kFirstDataKind + 3, filled(100, 1)));
    const Bytes rest = drain();
    EXPECT_EQ(join({first, rest}), join({fullPacket(1, kFirstDataKind + 3, filled(100, 0)),
                                         fullPacket(1, kFirstDataKind + 3, filled(100, 1))}));
}

TEST_F(BlenderTest, RefusedPushes) {
    announce(2, eventBlock(0, 255));
    announce(2, eventBlock(1, 10));
    drain();
    struct Case {
        const char* what;
        uint8_t kind;
        Bytes payload;
    };
    const std::vector<Case> cases{
        {"a control payload of another size", kStatus, Bytes(16)},
        {"ConnectRequest of 9 bytes", kConnectRequest, Bytes(9)},
        {"a data kind without a descriptor", kFirstDataKind + 5, Bytes(3)},
        {"a data payload of another size than its descriptor", kFirstDataKind + 1, Bytes(11)},
        {"kind 46", kDataKindEnd, {}},
        {"kind 200", 200, {}},
    };
    // The queue is empty before the loop, so a count of 0 shows that a refused push leaves nothing
    // behind, not even a header without its payload.
    for (const Case& c : cases) {
        EXPECT_FALSE(push(2, c.kind, c.payload)) << c.what;
        EXPECT_EQ(stream(2).queuedCount(), 0u) << c.what;
    }

    // The 32nd packet of a queue nothing drains is refused...
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE(push(2, kFirstDataKind + 1, filled(10, static_cast<uint8_t>(i)))) << i;
    // The 31 queued payloads take 310 bytes, so the store would still have room for 10 more. It is
    // the number of packets that refuses this one.
    EXPECT_FALSE(push(2, kFirstDataKind + 1, filled(10, 0)));
    drain();
    // ...and so is a payload that finds no room in the 512-byte store.
    ASSERT_TRUE(push(2, kFirstDataKind, filled(255, 0)));
    // Two payloads of 255 bytes take 510 of the 512 bytes. The third finds 2 left and is refused,
    // although the queue holds only two packets.
    ASSERT_TRUE(push(2, kFirstDataKind, filled(255, 1)));
    EXPECT_FALSE(push(2, kFirstDataKind, filled(255, 2)));
    EXPECT_EQ(stream(2).queuedCount(), 2u);
}

TEST_F(BlenderTest, PayloadStoreReusesFreedRoomInOnePiece) {
    announce(2, eventBlock(0, 200));
    drain();
    const uint8_t kind = kFirstDataKind;
    ASSERT_TRUE(push(2, kind, filled(200, 0)));  // [0, 200)
    ASSERT_TRUE(push(2, kind, filled(200, 50))); // [200, 400)
    EXPECT_FALSE(push(2, kind, filled(200, 99))) << "112 bytes left at the end";
    // Taking the first packet off frees [0, 200): the next payload starts there.
    const Bytes first = fill(202);
    EXPECT_EQ(first, fullPacket(2, kind, filled(200, 0)));
    // Only 112 bytes remain behind the second payload, so this one goes to [0, 200) in front of
    // it.
    ASSERT_TRUE(push(2, kind, filled(200, 100)));
    // The second payload still fills [200, 400) and the third [0, 200), which leaves just [400,
    // 512).
    EXPECT_FALSE(push(2, kind, filled(200, 101))) << "nothing fits in one piece any more";
    // Packets leave in the order they were pushed, not in the order of their places in the store:
    // the payload at 200 comes before the one at 0. Once both are out, two payloads of 200 bytes
    // fit again.
    EXPECT_EQ(drain(), join({fullPacket(2, kind, filled(200, 50)), fullPacket(2, kind, filled(200, 100))}));
    // Emptied, the store starts over.
    for (uint8_t i = 0; i < 2; ++i)
        ASSERT_TRUE(push(2, kind, filled(200, i)));
}

TEST_F(BlenderTest, TheWrappedRegionBecomesTheReadRegion) {
    announce(2, eventBlock(0, 200));
    announce(2, eventBlock(1, 100));
    announce(2, eventBlock(2, 250));
    drain();
    const uint8_t k200 = kFirstDataKind, k100 = kFirstDataKind + 1, k250 = kFirstDataKind + 2;
    // The capacity is exactly one full header and one payload, so each call takes a single packet
    // off the queue and frees its room. The letters at the pushes below name the payloads, with
    // their places in the store.
    auto sendOne = [&](std::size_t size) { ASSERT_EQ(fill(2 + size).size(), 2 + size); };
    ASSERT_TRUE(push(2, k200, filled(200, 1))); // A [0, 200)
    ASSERT_TRUE(push(2, k200, filled(200, 2))); // B [200, 400)
    sendOne(200);                               // A out
    // Behind B only [400, 512) is left, too little for 200 bytes, so C goes to the room A freed.
    ASSERT_TRUE(push(2, k200, filled(200, 3))); // C wraps to [0, 200)
    sendOne(200);                               // B out
    // B's room is free now, so D follows directly after C, in the same wrapped region.
    ASSERT_TRUE(push(2, k100, filled(100, 4))); // D [200, 300)
    sendOne(200);                               // C out: the wrapped region is read from now on
    // E continues behind D up to 500, within the 512 bytes. This works only if the store now
    // treats the wrapped region as its main one and appends there.
    ASSERT_TRUE(push(2, k200, filled(200, 5))); // E [300, 500)
    sendOne(100);                               // D out
    // Behind E 12 bytes are left, so the 250 bytes must go to the front, into the room of C and D.
    // If only one of the two had been freed, the push would fail.
    EXPECT_TRUE(push(2, k250, filled(250, 6))) << "[0, 300) is free again";
    // Each payload has its own fill value, so a payload written over E would show up here.
    EXPECT_EQ(drain(), join({fullPacket(2, k200, filled(200, 5)), fullPacket(2, k250, filled(250, 6))}));
}

TEST_F(BlenderTest, APacketLargerThanTheRoomContinuesInTheNextBuffer) {
    announce(1, eventBlock(0, 200));
    announce(2, eventBlock(0, 200));
    drain();
    ASSERT_TRUE(push(1, kFirstDataKind, filled(200, 0)));
    ASSERT_TRUE(push(2, kFirstDataKind, filled(200, 1)));
    ASSERT_TRUE(push(1, kFirstDataKind, filled(200, 2)));
    // Three packets of 202 bytes make 606 in all. The first buffer takes a header and 148 payload
    // bytes. The second takes the other 52, then address 2's header and 96 bytes of its payload.
    // The third takes the last 104 of those and address 1's second packet, 306 bytes together.
    const Bytes first = fill(150);
    const Bytes second = fill(150);
    const Bytes third = fill(512);
    EXPECT_EQ(first.size(), 150u);
    // The rest of address 1's packet comes first, without a header, and nothing of address 2
    // comes between its parts; the buffer then goes on with the next queue.
    const Bytes firstPayload = filled(200, 0);
    EXPECT_EQ(Bytes(second.begin(), second.begin() + 52),
              Bytes(firstPayload.begin() + 148, firstPayload.end()));
    EXPECT_EQ(join({first, second, third}), join({fullPacket(1, kFirstDataKind, filled(200, 0)),
                                                  fullPacket(2, kFirstDataKind, filled(200, 1)),
                                                  fullPacket(1, kFirstDataKind, filled(200, 2))}));
}

TEST_F(BlenderTest, ABufferWithLessThanTwoBytesLeftNeverStartsAPacket) {
    announce(1, eventBlock(0, 3));
    drain();
    for (uint8_t i = 0; i < 3; ++i)
        ASSERT_TRUE(push(1, kFirstDataKind, {i, i, i}));
    // 5 + 5 bytes fit, 1 byte is left: no header goes there.
    EXPECT_EQ(fill(11).size(), 10u);
    // A packet is still queued, so an empty result does not by itself mean an empty queue: the
    // buffer may just be too small to start one.
    EXPECT_EQ(fill(1).size(), 0u);
    EXPECT_EQ(fill(2).size(), 2u) << "a header alone may fill the buffer";
    EXPECT_EQ(fill(1).size(), 1u) << "the payload goes on without a header";
    // The last 2 payload bytes, though 8 were offered. With 10, 0, 2 and 1 before them this makes
    // 15 bytes, three packets of 5.
    EXPECT_EQ(fill(8).size(), 2u);
}

TEST_F(BlenderTest, ControlEffectsAndReset) {
    // Tables are filled by device-written descriptors only and cleared by ending statuses.
    announce(1, eventBlock(4, 2));
    // The push is accepted, so the packet itself is valid; the host-writes flag alone keeps stream
    // 5 out of the table.
    ASSERT_TRUE(push(1, kBroadcast, blockBytes(StreamBlock{5, 2, StreamBlock::kHostWritesFlag})));
    EXPECT_TRUE(stream(1).table().has(4));
    EXPECT_FALSE(stream(1).table().has(5));
    // Nothing is drained in this part of the test: a control packet acts on the table when it is
    // pushed, not when it goes onto the link.
    ASSERT_TRUE(push(1, kStatus, statusTask(1)));
    EXPECT_TRUE(stream(1).table().has(4)) << "Run keeps the streams";
    ASSERT_TRUE(push(1, kStatus, statusTask(4)));
    EXPECT_TRUE(stream(1).table().has(4)) << "a status above 3 means nothing";
    for (uint8_t status : {0, 2, 3}) {
        // Registered anew in each round, because the status of the round before has cleared the
        // table.
        announce(1, eventBlock(4, 2));
        ASSERT_TRUE(push(1, kStatus, statusTask(status)));
        EXPECT_FALSE(stream(1).table().has(4)) << int(status);
    }
    // Gives the reset something to undo: a filled table, compression switched on and packets in
    // the queue.
    announce(1, eventBlock(4, 2));
    ASSERT_TRUE(push(1, kFeature, {kFeatureHeaderCompression}));
    ASSERT_TRUE(push(1, kFirstDataKind + 4, {1, 2}));
    ASSERT_GT(stream(1).queuedCount(), 0u);

    // Leaves only what the reset itself reports to the receiving side: one Disconnect for address
    // 1, the single address in use.
    sync.log.clear();
    blender.reset();
    EXPECT_EQ(stream(1).state(), OutgoingStream::State::Closed);
    EXPECT_EQ(stream(1).queuedCount(), 0u);
    EXPECT_FALSE(stream(1).compression());
    EXPECT_TRUE(stream(1).table().has(4)) << "a reset keeps the stream table";
    ASSERT_EQ(sync.log.size(), 1u);
    EXPECT_EQ(sync.log[0], (ReceivedPacket{1, kindByte(PacketKind::Disconnect), {}}));
    // The queued packets are gone, and the Disconnect went to the local receiver only; nothing
    // about the reset is written to the link.
    EXPECT_TRUE(drain().empty());

    // Closed: pushes are dropped and answer true, and the table stays as it is...
    const int calls = listener.calls;
    EXPECT_TRUE(push(1, kFirstDataKind + 4, {1, 2}));
    // Status 0 cleared the table while the stream was open. On a closed one the push has no
    // effect, so stream 4 stays registered.
    EXPECT_TRUE(push(1, kStatus, statusTask(0)));
    EXPECT_TRUE(stream(1).table().has(4));
    EXPECT_EQ(stream(1).queuedCount(), 0u);
    EXPECT_EQ(listener.calls, calls + 2) << "a dropped push still tells the listener";
    // ...until a ConnectRequest opens the stream again; after a reset the header is full.
    EXPECT_TRUE(push(1, kConnectRequest, filled(8, 1)));
    EXPECT_EQ(stream(1).state(), OutgoingStream::State::Open);
    EXPECT_EQ(drain(), fullPacket(1, kConnectRequest, filled(8, 1)));
}

TEST_F(BlenderTest, AnEmptyBlenderWritesNothing) {
    Bytes buffer(512);
    EXPECT_EQ(blender.write(buffer.data(), buffer.size()), 0u);
    // Asks for the stream of address 1 without pushing, so the second write meets an address with
    // an empty queue instead of no address at all.
    stream(1);
    EXPECT_EQ(blender.write(buffer.data(), buffer.size()), 0u);
}

// A batch queues what the same pushes one by one would, up to the first refused packet, and
// tells the listener once.
TEST_F(BlenderTest, ABatchIsQueuedAsItsPacketsOneByOne) {
    announce(2, eventBlock(0, 200));
    announce(2, stateBlock(1, 4));
    drain();
    const Bytes a = filled(200, 1), b = filled(200, 2), c = filled(200, 3);
    const Bytes s1 = filled(4, 10), s2 = filled(4, 20), status = statusTask(1);
    // `taken` counts the packets accepted, which can exceed the packets sent: a state value that
    // replaces a queued one is accepted without adding a packet.
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, Bytes>> packets;
        std::size_t taken;
        Bytes wire;
    };
    // In the first case four packets are taken and three go out, with `s2` in the place of `s1`.
    // In the second, `a` and `b` fill 400 of 512 bytes and `c` is refused. The status behind it is
    // not queued either, which keeps the batch free of gaps. Stream 7 has no descriptor, so the
    // third case stops at once.
    const std::vector<Case> cases{
        {"data, a newer state value replacing the older one, and a control packet",
         {{kFirstDataKind + 1, s1}, {kFirstDataKind, a}, {kFirstDataKind + 1, s2}, {kStatus, status}},
         4,
         join({fullPacket(2, kFirstDataKind + 1, s2), fullPacket(2, kFirstDataKind, a),
               fullPacket(2, kStatus, status)})},
        {"the store is full at the third payload: the rest is not tried",
         {{kFirstDataKind, a}, {kFirstDataKind, b}, {kFirstDataKind, c}, {kStatus, status}},
         2,
         join({fullPacket(2, kFirstDataKind, a), fullPacket(2, kFirstDataKind, b)})},
        {"a refused first packet queues nothing", {{kFirstDataKind + 7, s1}, {kStatus, status}}, 0, {}},
        {"an empty batch", {}, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<OutgoingPacket> packets;
        // Bound by reference because the packets hold bare pointers to the payloads. A copy made
        // by the loop would be gone before the push reads it.
        for (const auto& [kind, payload] : c.packets)
            packets.push_back({kind, payload.data(), static_cast<uint32_t>(payload.size())});
        const int calls = listener.calls;
        EXPECT_EQ(stream(2).push(packets.data(), packets.size()), c.taken) << c.what;
        // One call for the whole batch, and none when nothing was queued.
        EXPECT_EQ(listener.calls, calls + (c.taken > 0 ? 1 : 0)) << c.what;
        // Draining also empties the queue and the store for the next case.
        EXPECT_EQ(drain(), c.wire) << c.what;
    }
}

// A sync blender whose stream maker waits until released: while it makes the stream of a new
// address, its device's lock is held.
class HeldSyncBlender final : public IDeviceSyncBlender {
public:
    // Only address 9 waits, and it may be made just once, since a promise takes its value a single
    // time. `released` must be set before then, as waiting on a default-made shared future is
    // undefined.
    std::shared_ptr<IStreamBlender> createStream(OutgoingStream& outgoing, IDeviceBlender&) override {
        if (outgoing.ownAddress() == 9) {
            entered.set_value();
            released.wait();
        }
        return std::make_shared<RecordingStream>(outgoing.ownAddress(), StreamTable{}, log);
    }
    std::promise<void> entered;
    std::shared_future<void> released;
    std::vector<ReceivedPacket> log;
};

// Each device has a lock of its own: one held by a slow stream maker does not hold up another
// device's pushes and fills.
TEST(BlenderLocks, DevicesDoNotWaitForEachOther) {
    std::promise<void> release;
    HeldSyncBlender heldSync;
    heldSync.released = release.get_future().share();
    RecordingSyncBlender otherSync;
    DeviceBlender held(heldSync);
    DeviceBlender other(otherSync);
    auto making = std::async(std::launch::async, [&held] { held.getStream(9); });
    // Waits until the maker is running, so the first device's lock is certainly held when the
    // second device starts its work.
    heldSync.entered.get_future().wait();
    auto elsewhere = std::async(std::launch::async, [&other] {
        OutgoingStream& out = other.outgoing(3);
        EXPECT_TRUE(out.push(kStatus, statusTask(2).data(), kControlPayloadSizes[kStatus]));
        Bytes buffer(64);
        buffer.resize(other.write(buffer.data(), buffer.size()));
        return buffer;
    });
    // A bounded wait, shorter than the hang guard, turns a shared lock into a failed expectation
    // instead of a test that hangs.
    const bool finished = elsewhere.wait_for(TestSupport::kHangGuard / 2) == std::future_status::ready;
    // The release comes before the assertion. The future of a `std::async` task waits in its
    // destructor, so leaving the test with the maker still held would block forever.
    release.set_value();
    making.get();
    ASSERT_TRUE(finished) << "the other device waited for the held one";
    EXPECT_EQ(elsewhere.get(), fullPacket(3, kStatus, statusTask(2)));
}

// Random pushes of random kinds and sizes from several addresses, drained into random buffer
// sizes, against a plain queue per address: the same packets in order, each packet's bytes
// together, and no packet started with fewer than 2 bytes of room.
TEST(BlenderModel, RandomPushesAndDrains) {
    // Each seed starts with a new blender and new reference data. The seed is part of the failure
    // messages, so a failing run can be repeated alone.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        // Both bounds are inclusive, so `uniform(0, 5)` can pick any of the six addresses or
        // stream ids.
        auto uniform = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };

        RecordingSyncBlender sync;
        DeviceBlender blender(sync);
        const std::vector<uint8_t> addresses{0, 3, 17, 64, 126, 127};
        std::map<uint8_t, StreamTable> tables;
        std::map<uint8_t, bool> compression;
        std::map<uint8_t, std::deque<ReceivedPacket>> expected;
        std::vector<ReceivedPacket> accepted;

        // Refusals are expected here, as the queues often fill up. Only accepted packets enter the
        // reference, so the test checks that an accepted packet arrives and a refused one does
        // not.
        auto pushPacket = [&](uint8_t address, uint8_t kind, const Bytes& payload) {
            if (blender.outgoing(address).push(kind, payload.data(), static_cast<uint32_t>(payload.size())))
                accepted.push_back({address, kind, payload});
        };
        // Every address announces Event streams of random sizes (State streams would replace).
        for (uint8_t address : addresses) {
            for (uint8_t id = 0; id < 6; ++id) {
                const StreamBlock block = eventBlock(id, static_cast<uint8_t>(uniform(0, 255)));
                // The test keeps a stream table of its own for each address. Payload sizes and the
                // decoding below come from it, not from the blender being tested.
                tables[address].registerBlock(block);
                pushPacket(address, kBroadcast, blockBytes(block));
            }
            if (uniform(0, 1)) {
                compression[address] = true;
                pushPacket(address, kFeature, {kFeatureHeaderCompression});
            }
        }

        // Every buffer as filled: where it starts on the wire and its capacity.
        Bytes wire;
        struct Filled {
            std::size_t start, written, capacity;
        };
        std::vector<Filled> buffers;
        // Fills that write nothing are not recorded. They can occur with packets queued, for
        // instance at a capacity of 1.
        auto fillOne = [&](std::size_t capacity) {
            Bytes buffer(capacity);
            const std::size_t n = blender.write(buffer.data(), buffer.size());
            EXPECT_LE(n, capacity);
            if (n > 0)
                buffers.push_back({wire.size(), n, capacity});
            wire.insert(wire.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
            return n;
        };
        // Up to 12 pushes against up to 4 fills of 1 to 600 bytes in a step, so the queues run
        // both full and empty and packets are cut at many places.
        for (int step = 0; step < 400; ++step) {
            for (int i = uniform(0, 12); i > 0; --i) {
                const uint8_t address = addresses[static_cast<std::size_t>(uniform(0, 5))];
                if (uniform(0, 9) == 0) {
                    // The status value stays 1, which keeps the streams. One of 0, 2 or 3 would
                    // clear the address's table, and its data pushes would be refused from then
                    // on.
                    pushPacket(address, kStatus, statusTask(1, static_cast<uint8_t>(uniform(0, 255))));
                } else {
                    const auto id = static_cast<uint8_t>(uniform(0, 5));
                    const Bytes payload =
                        filled(tables[address].find(id)->size, static_cast<uint8_t>(uniform(0, 255)));
                    pushPacket(address, static_cast<uint8_t>(kFirstDataKind + id), payload);
                }
            }
            for (int i = uniform(0, 4); i > 0; --i)
                fillOne(static_cast<std::size_t>(uniform(1, 600)));
        }
        // With 512 bytes of room a packet can always start, so a fill of 0 here means that the
        // queues are empty.
        while (fillOne(512) > 0) {
        }
        // The room counts to the end of the capacity, not of the bytes written. In a buffer that
        // starts at 100 with capacity 11 and 10 bytes written, position 105 gives 100 + 11 - 105 =
        // 6.
        auto roomAt = [&](std::size_t position) {
            for (const Filled& buffer : buffers)
                if (position >= buffer.start && position < buffer.start + buffer.written)
                    return buffer.start + buffer.capacity - position;
            return std::size_t{0};
        };

        // Decode and compare.
        std::vector<ReceivedPacket> decoded;
        // The wire is decoded as one run of bytes, regardless of buffer borders. A packet from
        // another address between the parts of a cut one would spoil the payload or the headers
        // after it.
        std::size_t at = 0;
        uint8_t lastAddress = 0;
        bool first = true;
        while (at < wire.size()) {
            ReceivedPacket packet{};
            std::size_t headerSize;
            if (wire[at] & kCompressedHeaderBit) {
                ASSERT_FALSE(first) << "seed " << seed << ": compressed header before any full one";
                ASSERT_TRUE(compression[lastAddress]) << "seed " << seed << ": compressed header of address "
                                                      << int(lastAddress) << " without compression";
                packet.address = lastAddress;
                packet.kind = wire[at] & 0x7F;
                headerSize = 1;
            } else {
                ASSERT_LT(at + 1, wire.size());
                packet.address = wire[at];
                packet.kind = wire[at + 1];
                headerSize = 2;
            }
            first = false;
            // The rule holds for a 1-byte compressed header too: it fits into the last byte of a
            // buffer, but must not be placed there.
            ASSERT_GE(roomAt(at), 2u)
                << "seed " << seed << ": a packet started with less than 2 bytes of room at " << at
                << " kind " << int(packet.kind) << " address " << int(packet.address) << " packet "
                << decoded.size();
            lastAddress = packet.address;
            // Control kinds lie below `kFirstDataKind` and must find no block here, because
            // `block` decides whether the size comes from the descriptor or from the fixed control
            // sizes.
            const StreamBlock* block = tables[packet.address].find(packet.kind - kFirstDataKind);
            ASSERT_TRUE(isControlKind(packet.kind) || block) << "seed " << seed << ": no such kind at " << at;
            const std::size_t size = block ? block->size : kControlPayloadSizes[packet.kind];
            ASSERT_LE(at + headerSize + size, wire.size()) << "seed " << seed;
            packet.payload.assign(wire.begin() + static_cast<std::ptrdiff_t>(at + headerSize),
                                  wire.begin() + static_cast<std::ptrdiff_t>(at + headerSize + size));
            decoded.push_back(packet);
            at += headerSize + size;
        }

        // Per address, the packets pushed and accepted, in order.
        std::map<uint8_t, std::vector<ReceivedPacket>> sentBy, gotBy;
        // The blender chooses the order between addresses, so only the order within each address
        // can be compared.
        for (const auto& p : accepted)
            sentBy[p.address].push_back(p);
        for (const auto& p : decoded)
            gotBy[p.address].push_back(p);
        ASSERT_EQ(gotBy, sentBy) << "seed " << seed;
        ASSERT_EQ(decoded.size(), accepted.size());
    }
}
