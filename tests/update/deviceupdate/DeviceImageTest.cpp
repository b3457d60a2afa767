// The device image container: its records, its structure rules with their texts, and the
// interface through which the update session takes the image apart.
#include "support/DeviceImageBuilder.h"
#include <deviceupdate/DeviceImageUnpacker.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Ondrix::Bootloader::HostInterop;
using namespace Ondrix::InterfaceContract;
using Ondrix::TestSupport::Bytes;
using Ondrix::TestSupport::TlvWriter;
using Ondrix::TestSupport::wrapDeviceImage;
namespace ImageTlv = Ondrix::TestSupport::ImageTlv;

namespace {

// Builds device images as bytes, unpacks them and compares either the parts or the exact text of
// the failure. An image is one outer record that holds at most one firmware and a list of files,
// where a file is an entry record followed by its name and data. The helpers write records in a
// given order, valid or not, and turn an exception into a text, so that one table covers accepted
// and refused images. The last test reads the same parts through the interface, where failures
// arrive as result codes.
const std::string kNoImage = "Image format error: no device image found";
const std::string kCount = "Image format error: unexpected TLV count";
const std::string kNotImage = "Image format error. Expected DeviceImage TLV";
const std::string kTwoFirmwares =
    "Image format error. Expected single DeviceFirmwareImage but received multiple";
const std::string kFilePart = "Image format error. Expected file name or file data TLV";
const std::string kNoName = "Image format error. Missing file name.";
const std::string kNoData = "Image format error. Missing file data.";
const std::string kUnexpected = "Image format error. Unexpected TLV type in DeviceImage";
// These texts are compared as a whole, spelling included, so they must change together with those
// in the unpacker.
const std::string kShortHeader = "Failed to read TLV header: Note enough memory in buffer";
const std::string kShortData = "Failed to read TLV data: Note enough memory in buffer";

// The Part's example: firmware AA BB CC and one file "k1" holding 01, written out by hand.
const Bytes kExample = {0x07, 0x00, 0x00, 0x00, 0x26, 0x00, 0x00, 0x00,                   // DeviceImage, 38
                        0x06, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC, // firmware
                        0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                   // file entry
                        0x09, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x6B, 0x31,       // name "k1"
                        0x0A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01};            // data 01

// One of the two is set: a failure text with no unpacker, or an unpacker with an empty text.
struct Unpacked {
    std::string failure;
    InterfacedObjectRef<DeviceImageUnpacker> unpacker;
};

// Catches the exception so that a refused image is a value that a table can compare. On success
// the failure stays empty.
Unpacked unpack(const Bytes& image) {
    Unpacked result;
    try {
        result.unpacker = DeviceImageUnpacker::unpack(image);
    } catch (const std::exception& error) {
        result.failure = error.what();
    }
    return result;
}

// Keeps order and duplicates, as both are part of what the tests compare.
std::vector<std::string> fileNames(const DeviceImageUnpackerImpl& image) {
    std::vector<std::string> names;
    for (const DeviceImageFile& file : image.files())
        names.push_back(file.name);
    return names;
}

// `first` is taken by value, so appending changes a copy and the shared firmware bytes can be used
// again.
Bytes concat(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Writes the records one after another without checking them, so a case can also describe a
// sequence that the unpacker must refuse. An empty string gives a record of length 0.
Bytes entry(std::initializer_list<std::pair<uint32_t, std::string>> records) {
    TlvWriter writer;
    for (const auto& [type, data] : records)
        writer.add(type, data);
    return writer.bytes();
}

} // namespace

TEST(DeviceImageTest, ThePartsExampleByteForByte) {
    // The hand-written bytes check the builder first, since other tests rely on it. The outer
    // length counts the inner headers too: 8 + 3 for the firmware, 8 for the entry, 8 + 2 for the
    // name and 8 + 1 for the data make 38, or 0x26.
    EXPECT_EQ(Ondrix::TestSupport::buildDeviceImage(Bytes{0xAA, 0xBB, 0xCC}, {{"k1", {0x01}}}), kExample);
    const Unpacked image = unpack(kExample);
    ASSERT_EQ(image.failure, "");
    EXPECT_EQ(*image.unpacker->firmware(), (Bytes{0xAA, 0xBB, 0xCC}));
    ASSERT_EQ(image.unpacker->files().size(), 1u);
    EXPECT_EQ(image.unpacker->files()[0].name, "k1");
    EXPECT_EQ(image.unpacker->files()[0].data, Bytes{0x01});
}

TEST(DeviceImageTest, RecordLists) {
    EXPECT_TRUE(readTlv(nullptr, 0).empty());
    // Reading a list does not judge the types: even 0xFFFFFFFF is accepted, and the meaning is
    // checked later by the unpacker. A record of length 0 at the very end needs no bytes after its
    // header.
    const Bytes two = TlvWriter().add(1, std::string("ab")).add(0xFFFFFFFF, Bytes()).bytes();
    const std::vector<Tlv> records = readTlv(two.data(), two.size());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].type, 1u);
    // The data has no zero byte at its end, so the length must be given.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[0].data), records[0].length), "ab");
    EXPECT_EQ(records[1].type, 0xFFFFFFFFu);
    EXPECT_EQ(records[1].length, 0u);
}

// Two kinds of refusal meet here: a list whose records do not fit their bytes, and a list that
// reads well but breaks the order or number of records.
TEST(DeviceImageTest, StructureRules) {
    using namespace ImageTlv;
    const Bytes firmware = TlvWriter().add(Firmware, std::string("FW")).bytes();
    struct Case {
        const char* name;
        Bytes image;
        std::string failure; // empty: accepted
        // An empty firmware record still counts as a firmware, so presence is tracked apart from
        // size.
        bool hasFirmware = false;
        std::vector<std::string> files = {};
    };
    // With the 8 header bytes added in 32 bits, 0xFFFFFFF8 wraps to 0 and 0xFFFFFFFF to 7, so a
    // length must be held against the bytes that remain. The top-level list is read to its end
    // before its records are counted, so three stray bytes give the header failure, not the count.
    // After a file entry, name and data may come in either order but must follow at once: 8, 9, 9
    // lacks data and 8, 10, 10 lacks a name. When both are missing, the name is reported.
    const Case cases[] = {
        {"empty image", {}, kNoImage},
        {"two top-level records", TlvWriter().add(Image, Bytes()).add(Image, Bytes()).bytes(), kCount},
        {"top-level record of another type", TlvWriter().add(Firmware, Bytes{1}).bytes(), kNotImage},
        {"trailing bytes short of a header", TlvWriter().add(Image, Bytes()).raw({7, 0, 0}).bytes(),
         kShortHeader},
        {"trailing record short of its data",
         TlvWriter().add(Image, Bytes()).addWithLength(7, 4, {1}).bytes(), kShortData},
        {"outer length beyond the bytes", TlvWriter().addWithLength(Image, 100, Bytes(10)).bytes(),
         kShortData},
        {"outer length 0xFFFFFFFF in a short buffer",
         TlvWriter().addWithLength(Image, 0xFFFFFFFF, Bytes(4)).bytes(), kShortData},
        {"outer length 0xFFFFFFF8 in a short buffer",
         TlvWriter().addWithLength(Image, 0xFFFFFFF8, Bytes(4)).bytes(), kShortData},
        {"inner length 0xFFFFFFFF",
         wrapDeviceImage(TlvWriter().addWithLength(Firmware, 0xFFFFFFFF, Bytes(8)).bytes()), kShortData},
        {"inner length 0xFFFFFFF8",
         wrapDeviceImage(TlvWriter().addWithLength(Firmware, 0xFFFFFFF8, Bytes(8)).bytes()), kShortData},
        {"inner header cut short", wrapDeviceImage(Bytes{6, 0, 0, 0, 1}), kShortHeader},
        {"empty image record", wrapDeviceImage({}), ""},
        {"firmware only", wrapDeviceImage(firmware), "", true},
        {"empty firmware", wrapDeviceImage(TlvWriter().add(Firmware, Bytes()).bytes()), "", true},
        {"file written 8, 10, 9",
         wrapDeviceImage(entry({{File, ""}, {FileData, "d"}, {FileName, "n"}})),
         "",
         false,
         {"n"}},
        {"file entry with data of its own",
         wrapDeviceImage(entry({{File, "ignored"}, {FileName, "n"}, {FileData, ""}})),
         "",
         false,
         {"n"}},
        {"file written 8, 9, 9", wrapDeviceImage(entry({{File, ""}, {FileName, "a"}, {FileName, "b"}})),
         kNoData},
        {"file written 8, 10, 10", wrapDeviceImage(entry({{File, ""}, {FileData, "a"}, {FileData, "b"}})),
         kNoName},
        {"file entry at the very end", wrapDeviceImage(concat(firmware, entry({{File, ""}}))), kNoName},
        {"file entry with only a name at the end", wrapDeviceImage(entry({{File, ""}, {FileName, "n"}})),
         kNoData},
        {"file entry followed by firmware",
         wrapDeviceImage(concat(entry({{File, ""}, {FileName, "n"}}), firmware)), kFilePart},
        {"file entry followed by another entry",
         wrapDeviceImage(entry({{File, ""}, {File, ""}, {FileName, "n"}})), kFilePart},
        {"firmware after the files",
         wrapDeviceImage(concat(entry({{File, ""}, {FileName, "n"}, {FileData, "d"}}), firmware)),
         "",
         true,
         {"n"}},
        {"two firmwares", wrapDeviceImage(concat(firmware, firmware)), kTwoFirmwares},
        {"two firmwares around a file",
         wrapDeviceImage(
             concat(concat(firmware, entry({{File, ""}, {FileName, "n"}, {FileData, "d"}})), firmware)),
         kTwoFirmwares},
        {"name without an entry", wrapDeviceImage(entry({{FileName, "n"}, {FileData, "d"}})), kUnexpected},
        {"data without an entry", wrapDeviceImage(entry({{FileData, "d"}})), kUnexpected},
        {"unknown type", wrapDeviceImage(entry({{11, "?"}})), kUnexpected},
        {"image inside the image", wrapDeviceImage(wrapDeviceImage({})), kUnexpected},
        {"files in image order",
         wrapDeviceImage(entry({{File, ""},
                                {FileName, "b"},
                                {FileData, "2"},
                                {File, ""},
                                {FileName, "a"},
                                {FileData, "1"},
                                {File, ""},
                                {FileName, "b"},
                                {FileData, "3"}})),
         "",
         false,
         {"b", "a", "b"}},
    };
    for (const Case& c : cases) {
        const Unpacked image = unpack(c.image);
        EXPECT_EQ(image.failure, c.failure) << c.name;
        if (!c.failure.empty()) {
            // A refused image leaves no half-filled unpacker behind. The case ends here, as the
            // checks below would use an empty reference.
            EXPECT_FALSE(image.unpacker) << c.name;
            continue;
        }
        ASSERT_TRUE(image.unpacker) << c.name;
        EXPECT_EQ(image.unpacker->firmware().has_value(), c.hasFirmware) << c.name;
        EXPECT_EQ(fileNames(*image.unpacker), c.files) << c.name;
    }
}

TEST(DeviceImageTest, ThroughItsInterface) {
    const Unpacked image = unpack(kExample);
    InterfacePtr<IDeviceImageUnpacker> unpacker = image.unpacker->asInterface<IDeviceImageUnpacker>();
    ASSERT_TRUE(unpacker);
    // Turns a result code into "code message", or "0" on success, so that both are compared at
    // once. It refers to the variable `unpacker`, so after the reassignment below it asks the
    // second image.
    auto textOf = [&](int32_t code) {
        try {
            checkResult(unpacker, code);
        } catch (const Exception& error) {
            return std::to_string(code) + " " + error.message();
        }
        return std::string("0");
    };
    uint32_t count = 0;
    EXPECT_EQ(unpacker->getFileCount(&count), S_OK_RESULT);
    EXPECT_EQ(count, 1u);
    std::string name;
    Bytes data;
    Bytes firmware;
    EXPECT_EQ(unpacker->getFileName(0, stringOut(name)), S_OK_RESULT);
    EXPECT_EQ(unpacker->getFileData(0, vectorOut(data)), S_OK_RESULT);
    EXPECT_EQ(unpacker->getFirmwareImage(vectorOut(firmware)), S_OK_RESULT);
    EXPECT_EQ(name, "k1");
    EXPECT_EQ(data, Bytes{0x01});
    EXPECT_EQ(firmware, (Bytes{0xAA, 0xBB, 0xCC}));
    // With one file, index 1 is the first beyond the end, and 0xFFFFFFFF is the largest possible.
    // Both give the same message for the name and the data.
    const std::string failed = std::to_string(E_FAIL_RESULT) + " id";
    EXPECT_EQ(textOf(unpacker->getFileName(1, stringOut(name))), failed);
    EXPECT_EQ(textOf(unpacker->getFileData(0xFFFFFFFF, vectorOut(data))), failed);
    // The failed call must leave the caller's text as it was.
    EXPECT_EQ(name, "k1");

    // An image without content is valid to unpack; the lack of a firmware shows up only when it is
    // asked for.
    const Unpacked empty = unpack(wrapDeviceImage({}));
    unpacker = empty.unpacker->asInterface<IDeviceImageUnpacker>();
    EXPECT_EQ(textOf(unpacker->getFirmwareImage(vectorOut(firmware))),
              std::to_string(E_FAIL_RESULT) + " No device firmware image");
    EXPECT_EQ(unpacker->getFileCount(&count), S_OK_RESULT);
    EXPECT_EQ(count, 0u);
    // With no files, even index 0 is beyond the end.
    EXPECT_EQ(textOf(unpacker->getFileName(0, stringOut(name))), failed);
}
