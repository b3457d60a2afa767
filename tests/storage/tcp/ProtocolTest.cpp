// The TCP storage protocol's frames and records, byte for byte.

#include "tcp/StorageProtocol.h"

#include <gtest/gtest.h>

using namespace Ondrix::Records;
using namespace Ondrix::Storage;
using Serialization::Bytes;

namespace {

// Turns a refusal into its text so that tests can compare it. A body that is accepted gives a
// marker that equals none of the expected texts, so the comparison fails then too.
std::string failureText(const Bytes& body) {
    try {
        StorageRequest::deserialize(body);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "<no exception>";
}

} // namespace

TEST(TcpProtocolTest, ReadRequestFrameIsByteExact) {
    StorageRequest request;
    request.command = static_cast<uint8_t>(StorageCommand::Read);
    request.group = "environment";
    request.key = ".default";
    // Eight length bytes, then a body of 0x18 = 24: version and command (1 + 1), "environment"
    // behind its length (1 + 11), ".default" likewise (1 + 8), and a lone 0 for the empty data.
    const Bytes expected = {0x18, 0,    0,    0,    0,    0,    0,    0,    0x00, 0x00, 0x0b,
                            0x65, 0x6e, 0x76, 0x69, 0x72, 0x6f, 0x6e, 0x6d, 0x65, 0x6e, 0x74,
                            0x08, 0x2e, 0x64, 0x65, 0x66, 0x61, 0x75, 0x6c, 0x74, 0x00};
    EXPECT_EQ(encodeFrame(request.serialize()), expected);

    // `deserialize` takes the body alone, so the eight length bytes are skipped.
    const StorageRequest back = StorageRequest::deserialize(Bytes(expected.begin() + 8, expected.end()));
    EXPECT_EQ(back.command, 0);
    EXPECT_EQ(back.group, "environment");
    EXPECT_EQ(back.key, ".default");
    EXPECT_EQ(back.data, "");
}

TEST(TcpProtocolTest, SuccessReplyFrameIsByteExact) {
    // The body's 6 bytes are the version, the status, the text's length 3 and its three letters.
    const Bytes expected = {0x06, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x03, 0x61, 0x62, 0x63};
    EXPECT_EQ(encodeFrame(StorageResponse{StorageResponse::kSuccess, "abc"}.serialize()), expected);
    const StorageResponse back = StorageResponse::deserialize(Bytes(expected.begin() + 8, expected.end()));
    EXPECT_EQ(back.status, StorageResponse::kSuccess);
    EXPECT_EQ(back.message, "abc");
}

TEST(TcpProtocolTest, FrameLengthIsLittleEndian64Bit) {
    // All eight bytes differ, so any swap shows: the lowest, 08, must come first.
    const auto bytes = encodeFrameLength(0x0102030405060708ull);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(decodeFrameLength(bytes.data()), 0x0102030405060708ull);
    const uint8_t allSet[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(decodeFrameLength(allSet), ~0ull);
}

TEST(TcpProtocolTest, WriteRequestCarriesItsData) {
    StorageRequest request;
    request.command = static_cast<uint8_t>(StorageCommand::Write);
    request.group = "g";
    request.key = "k";
    request.data = std::string(200, 'x'); // a two-byte length: C8 01
    const Bytes body = request.serialize();
    // Version, command, "g" and "k" with a length byte each, then two length bytes and the 200 of
    // data: 208 in all.
    ASSERT_EQ(body.size(), 1u + 1 + 2 + 2 + 2 + 200);
    // Offset 6 is just past version, command and the two short strings (1 + 1 + 2 + 2). 200 is
    // split into groups of seven bits, lowest first: 0x48 with the continuation bit 0x80 gives C8,
    // and the remaining 1 gives 01.
    EXPECT_EQ(body[6], 0xC8);
    EXPECT_EQ(body[7], 0x01);
    EXPECT_EQ(StorageRequest::deserialize(body).data, request.data);
}

TEST(TcpProtocolTest, OtherVersionsAndShortBodiesAreRefused) {
    StorageRequest request;
    request.command = static_cast<uint8_t>(StorageCommand::Write);
    request.group = "group";
    request.key = "key";
    request.data = "value";
    Bytes body = request.serialize();

    Bytes versionOne = body;
    // The rest of the body stays valid, so the version alone can cause the refusal.
    versionOne[0] = 1;
    EXPECT_EQ(failureText(versionOne), "need VersionConverter implementation");
    EXPECT_EQ(failureText(Bytes{0x80}), "Malformed record"); // a varint that never ends
    // Every proper prefix is tried, from the empty body to one byte short; the full length is left
    // out because it would be accepted.
    for (std::size_t cut = 0; cut < body.size(); ++cut) {
        EXPECT_EQ(failureText(Bytes(body.begin(), body.begin() + cut)), "Malformed record") << cut;
    }

    Bytes trailing = body;
    trailing.push_back(0x42); // bytes after the last field are ignored
    EXPECT_EQ(StorageRequest::deserialize(trailing).data, "value");
}

// A frame comes together the same whatever pieces its bytes come in, and its body's memory
// follows the bytes that came (at most twice them, or the first step), never the length that was
// only announced. Bytes after the frame are dropped.
TEST(TcpProtocolTest, FramesComeTogetherAsTheirBytesArrive) {
    Bytes body(300u * 1024u);
    // 7 is odd, so the pattern repeats only after 256 bytes, and a piece lost, doubled or shifted
    // by less than that changes the body.
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(i * 7);
    Bytes bytes = encodeFrame(body);
    bytes.push_back(0x42); // the start of something after the frame
    // Pieces of 7, 8 and 9 bytes end just before, at and just after the end of the length prefix;
    // the last size offers everything at once.
    const std::size_t pieces[] = {1, 7, 8, 9, 4096, 65536, bytes.size()};
    for (std::size_t piece : pieces) {
        SCOPED_TRACE(piece);
        FrameAssembler frame;
        std::size_t fed = 0;
        while (frame.state() == FrameAssembler::State::Incomplete) {
            // The place to write is asked for anew before each piece, because it moves on as bytes
            // are added.
            const auto [at, room] = frame.room();
            ASSERT_GT(room, 0u);
            const std::size_t count = std::min({room, piece, bytes.size() - fed});
            std::copy(bytes.begin() + fed, bytes.begin() + fed + count, at);
            fed += count;
            frame.add(count);
            // While the prefix is still arriving no body byte has come; the test also keeps the
            // unsigned subtraction from wrapping.
            const std::size_t bodyBytes = fed > kFrameLengthSize ? fed - kFrameLengthSize : 0;
            EXPECT_LE(frame.held(), std::max(kFrameBodyFirstStep, 2 * bodyBytes));
        }
        ASSERT_EQ(frame.state(), FrameAssembler::State::Complete);
        EXPECT_EQ(frame.length(), body.size());
        EXPECT_TRUE(frame.takeBody() == body);
    }
}

TEST(TcpProtocolTest, AnAnnouncedLengthAlonePinsNoBody) {
    const struct {
        // What is expected after the eight length bytes alone: the largest allowed length holds
        // just the first step, 100 holds exactly 100, and 0 or one past the limit is refused with
        // nothing held.
        uint64_t length;
        FrameAssembler::State state;
        std::size_t held;
    } cases[] = {
        {kMaxFrameBodyLength, FrameAssembler::State::Incomplete, kFrameBodyFirstStep},
        {100, FrameAssembler::State::Incomplete, 100},
        {0, FrameAssembler::State::InvalidLength, 0},
        {kMaxFrameBodyLength + 1, FrameAssembler::State::InvalidLength, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        FrameAssembler frame;
        const auto length = encodeFrameLength(c.length);
        const auto [at, room] = frame.room();
        // The copy below writes the whole prefix in one go, so the first room must have space for
        // it.
        ASSERT_GE(room, length.size());
        std::copy(length.begin(), length.end(), at);
        EXPECT_EQ(frame.add(length.size()), c.state);
        // The announced length stays readable even when it was refused.
        EXPECT_EQ(frame.length(), c.length);
        EXPECT_EQ(frame.held(), c.held);
    }
}
