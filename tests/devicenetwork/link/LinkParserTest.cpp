// The receiving side of the link: headers full and compressed, packets cut anywhere across
// transfers, refused packets skipped, and the protocol errors the link cannot go on from.

#include "link/LinkParser.h"
#include "link/InDeviceBlender.h"
#include "support/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ondrix::DeviceNetwork;
using namespace Ondrix::DeviceNetwork::Testing;

namespace {

constexpr uint8_t kData0 = kFirstDataKind;     // stream 0: 3 bytes
constexpr uint8_t kData1 = kFirstDataKind + 1; // stream 1: 255 bytes
constexpr uint8_t kData2 = kFirstDataKind + 2; // stream 2: 0 bytes
constexpr uint8_t kStatus = kindByte(PacketKind::StatusTask);
constexpr uint8_t kDisconnect = kindByte(PacketKind::Disconnect);

// The fixture's `sync` only supplies the stream table. Each run copies that table into a receiver
// of its own, so the fixture's log stays empty.
class LinkParserTest : public ::testing::Test {
protected:
    LinkParserTest() {
        sync.table.registerBlock(eventBlock(0, 3));
        sync.table.registerBlock(eventBlock(1, 255));
        sync.table.registerBlock(eventBlock(2, 0));
    }

    // Parses `bytes` cut into transfers at the given positions.
    std::vector<ReceivedPacket> parseCut(const Bytes& bytes, const std::vector<std::size_t>& cuts) {
        // A new receiver, blender and parser for each call, so neither the last full header's
        // address nor the log carries over from one set of cuts to the next. The cuts must ascend
        // and stay within `bytes`, since `cut - from` is unsigned.
        RecordingSyncBlender receiver;
        receiver.table = sync.table;
        DeviceBlender blender(receiver);
        LinkParser parser(blender);
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            // A transfer is consumed whole even when it ends inside a header or payload. The
            // parser keeps the unfinished part itself and the caller never passes those bytes
            // again.
            EXPECT_EQ(parser.parse(bytes.data() + from, cut - from), cut - from);
            from = cut;
        }
        parser.parse(bytes.data() + from, bytes.size() - from);
        // The streams passed in end on a packet border, so bytes still pending here would mean
        // that a header or payload length was misjudged.
        EXPECT_FALSE(parser.hasPendingBytes());
        return receiver.log;
    }

    RecordingSyncBlender sync;
};

// Full and compressed headers of two addresses, control and data packets of 0 to 255 bytes.
Bytes mixedStream() {
    return join({fullPacket(5, kStatus, statusTask(1)), compressedPacket(kData0, {1, 2, 3}),
                 compressedPacket(kData1, filled(255, 7)), fullPacket(9, kData2, {}),
                 fullPacket(9, kDisconnect, {}), compressedPacket(kData0, {4, 5, 6}),
                 fullPacket(5, kData1, filled(255, 100)), compressedPacket(kData2, {})});
}

// Compressed packets belong to the address of the full header before them: {1, 2, 3} to 5, {4, 5,
// 6} to 9 because the Disconnect came from 9, and the closing empty packet to 5 again.
std::vector<ReceivedPacket> mixedPackets() {
    return {
        {5, kStatus, statusTask(1)}, {5, kData0, {1, 2, 3}}, {5, kData1, filled(255, 7)},   {9, kData2, {}},
        {9, kDisconnect, {}},        {9, kData0, {4, 5, 6}}, {5, kData1, filled(255, 100)}, {5, kData2, {}}};
}

} // namespace

TEST_F(LinkParserTest, OneTransferGivesEveryPacket) {
    EXPECT_EQ(parseCut(mixedStream(), {}), mixedPackets());
}

TEST_F(LinkParserTest, CutAtEveryBytePositionGivesTheSamePackets) {
    const Bytes stream = mixedStream();
    for (std::size_t cut = 1; cut < stream.size(); ++cut)
        ASSERT_EQ(parseCut(stream, {cut}), mixedPackets()) << "cut at " << cut;
    // Steps of 7 and 5 sample the pairs instead of trying them all. Starting `b` at `a + 1` gives
    // middle transfers of 1, 6, 11 and more bytes, never an empty one.
    for (std::size_t a = 1; a < stream.size(); a += 7)
        for (std::size_t b = a + 1; b < stream.size(); b += 5)
            ASSERT_EQ(parseCut(stream, {a, b}), mixedPackets()) << "cuts at " << a << ", " << b;
}

TEST_F(LinkParserTest, OneByteTransfersGiveTheSamePackets) {
    const Bytes stream = mixedStream();
    std::vector<std::size_t> cuts;
    // Cuts at 1 to size - 1 make every transfer one byte long; the last byte goes through the
    // final parse in `parseCut`.
    for (std::size_t i = 1; i < stream.size(); ++i)
        cuts.push_back(i);
    EXPECT_EQ(parseCut(stream, cuts), mixedPackets());
}

TEST_F(LinkParserTest, HeaderEdgesAcrossTransfers) {
    struct Case {
        const char* what;
        Bytes first;
        Bytes second;
        std::vector<ReceivedPacket> expected;
    };
    // Where the address is implied, the expected one shows the source: 7 and 12 come from the full
    // header in the first transfer. The address 0 case has an empty second transfer, so parsing 0
    // bytes must change nothing.
    const std::vector<Case> cases{
        {"transfer ends inside a 2-byte header", {7}, {kData0, 1, 2, 3}, {{7, kData0, {1, 2, 3}}}},
        {"transfer ends right after a 1-byte header",
         join({fullPacket(7, kData2, {}), {static_cast<uint8_t>(kCompressedHeaderBit | kData0)}}),
         {1, 2, 3},
         {{7, kData2, {}}, {7, kData0, {1, 2, 3}}}},
        {"a compressed header first in a transfer takes the last full header's address",
         fullPacket(12, kData0, {1, 1, 1}),
         compressedPacket(kData0, {2, 2, 2}),
         {{12, kData0, {1, 1, 1}}, {12, kData0, {2, 2, 2}}}},
        {"a compressed header before any full header refers to address 0",
         compressedPacket(kData2, {}),
         {},
         {{0, kData2, {}}}},
        {"a zero-length payload completes with its header",
         {3, kData2},
         {3, kDisconnect},
         {{3, kData2, {}}, {3, kDisconnect, {}}}},
    };
    for (const Case& c : cases) {
        RecordingSyncBlender receiver;
        receiver.table = sync.table;
        DeviceBlender blender(receiver);
        LinkParser parser(blender);
        parser.parse(c.first.data(), c.first.size());
        parser.parse(c.second.data(), c.second.size());
        EXPECT_EQ(receiver.log, c.expected) << c.what;
        EXPECT_FALSE(parser.hasPendingBytes()) << c.what;
    }
}

TEST_F(LinkParserTest, ProtocolErrorsAndSkippedPackets) {
    Bytes addresses;
    // Empty Disconnect packets from 128 different addresses. The first 127 are delivered and the
    // one from address 127 throws, as the table is full by then.
    for (uint8_t address = 0; address < 128; ++address) {
        const Bytes packet = fullPacket(address, kDisconnect, {});
        addresses.insert(addresses.end(), packet.begin(), packet.end());
    }
    struct Case {
        const char* what;
        Bytes bytes;
        bool throws;
        std::size_t delivered;
    };
    // A refused packet's payload must be skipped by its full length: if the 8 bytes of the
    // ConnectRequest were not, the next header would be read out of them. 0xFF is the compressed
    // bit with kind 127, and the packet before it still counts as delivered.
    const std::vector<Case> cases{
        {"data kind without a registered stream", fullPacket(1, kFirstDataKind + 9, {1, 2}), true, 0},
        {"kind 46", fullPacket(1, kDataKindEnd, {}), true, 0},
        {"compressed kind 127", join({fullPacket(1, kData2, {}), {0xFF}}), true, 1},
        {"a 128th address on one device", addresses, true, 127},
        {"a refused ConnectRequest, then a valid packet",
         join({fullPacket(1, kindByte(PacketKind::ConnectRequest), filled(8, 1)),
               fullPacket(1, kData0, {4, 5, 6})}),
         false, 1},
        {"refused kinds 8 and 15, then a valid packet",
         join({fullPacket(2, 8, {}), compressedPacket(15, {}), compressedPacket(kData0, {4, 5, 6})}), false,
         1},
    };
    for (const Case& c : cases) {
        RecordingSyncBlender receiver;
        receiver.table = sync.table;
        DeviceBlender blender(receiver);
        LinkParser parser(blender);
        if (c.throws)
            EXPECT_THROW(parser.parse(c.bytes.data(), c.bytes.size()), LinkProtocolError) << c.what;
        else
            EXPECT_NO_THROW(parser.parse(c.bytes.data(), c.bytes.size())) << c.what;
        // Checked after a throw as well: packets completed before the error have already reached
        // the receiver.
        EXPECT_EQ(receiver.log.size(), c.delivered) << c.what;
    }
}

TEST_F(LinkParserTest, EachAddressGetsItsStreamPairOnce) {
    RecordingSyncBlender receiver;
    receiver.table = sync.table;
    DeviceBlender blender(receiver);
    LinkParser parser(blender);
    const Bytes bytes =
        join({fullPacket(4, kData2, {}), fullPacket(4, kData2, {}), fullPacket(6, kData2, {})});
    parser.parse(bytes.data(), bytes.size());
    EXPECT_EQ(receiver.created, 2);
    EXPECT_EQ(blender.addressCount(), 2u);
    EXPECT_NE(blender.getStream(4), blender.getStream(6));

    // Addresses 4 and 6 exist already, so this adds 125 new ones to reach 127.
    for (uint8_t address = 0; address < 127; ++address)
        blender.getStream(address);
    EXPECT_EQ(blender.addressCount(), 127u) << "127 distinct addresses fill the table";
    // Refused because the table is full, not because of the number 127 itself.
    EXPECT_THROW(blender.getStream(127), LinkProtocolError);
}
