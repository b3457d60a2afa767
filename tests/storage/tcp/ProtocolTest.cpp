// The TCP storage protocol's frames and records, byte for byte.

#include "tcp/StorageProtocol.h"

#include <gtest/gtest.h>

using namespace Ondrix::Storage;
using Serialization::Bytes;

namespace {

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
    const Bytes expected = {0x18, 0,    0,    0,    0,    0,    0,    0,    0x00, 0x00, 0x0b,
                            0x65, 0x6e, 0x76, 0x69, 0x72, 0x6f, 0x6e, 0x6d, 0x65, 0x6e, 0x74,
                            0x08, 0x2e, 0x64, 0x65, 0x66, 0x61, 0x75, 0x6c, 0x74, 0x00};
    EXPECT_EQ(encodeFrame(request.serialize()), expected);

    const StorageRequest back = StorageRequest::deserialize(Bytes(expected.begin() + 8, expected.end()));
    EXPECT_EQ(back.command, 0);
    EXPECT_EQ(back.group, "environment");
    EXPECT_EQ(back.key, ".default");
    EXPECT_EQ(back.data, "");
}

TEST(TcpProtocolTest, SuccessReplyFrameIsByteExact) {
    const Bytes expected = {0x06, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x03, 0x61, 0x62, 0x63};
    EXPECT_EQ(encodeFrame(StorageResponse{StorageResponse::kSuccess, "abc"}.serialize()), expected);
    const StorageResponse back = StorageResponse::deserialize(Bytes(expected.begin() + 8, expected.end()));
    EXPECT_EQ(back.status, StorageResponse::kSuccess);
    EXPECT_EQ(back.message, "abc");
}

TEST(TcpProtocolTest, FrameLengthIsLittleEndian64Bit) {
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
    ASSERT_EQ(body.size(), 1u + 1 + 2 + 2 + 2 + 200);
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
    versionOne[0] = 1;
    EXPECT_EQ(failureText(versionOne), "need VersionConverter implementation");
    EXPECT_EQ(failureText(Bytes{0x80}), "Malformed record"); // a varint that never ends
    for (std::size_t cut = 0; cut < body.size(); ++cut) {
        EXPECT_EQ(failureText(Bytes(body.begin(), body.begin() + cut)), "Malformed record") << cut;
    }

    Bytes trailing = body;
    trailing.push_back(0x42); // bytes after the last field are ignored
    EXPECT_EQ(StorageRequest::deserialize(trailing).data, "value");
}
