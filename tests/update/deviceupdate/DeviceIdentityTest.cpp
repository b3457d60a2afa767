// The readers of a node's identity over a scripted device network: the three generations, the
// combining reader, the bounds on silent and endless tasks, and the task ids.
#include "FakeDeviceNetwork.h"
#include "support/HangGuard.h"

#include <deviceupdate/DeviceIdMdn5.h>
#include <deviceupdate/DeviceIdMdn6.h>
#include <deviceupdate/DeviceIdMdn7.h>
#include <deviceupdate/DeviceInfo.h>
#include <deviceupdate/SmartDeviceId.h>

#include <Ondrix/DeviceUpdate/TaskIds.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>

using namespace DeviceUpdateTest;
using Clock = std::chrono::steady_clock;
using Ondrix::DeviceNetwork::INetwork;

namespace {

// Checks how a node's six identity texts are read, with a fake network that plays scripted tasks
// and properties and logs what the readers do. Most tests load a node from a table of cases, run
// one reader and compare its answer, often together with the log of starts, writes, reads and
// releases. DeviceIdMdn7 reads properties, DeviceIdMdn6 a key/value task and DeviceIdMdn5 a task
// per value; SmartDeviceId asks them in that order for each text until one answers. The last two
// tests need no network: they pin the byte layout of task ids and the split of a text into name
// and version.
constexpr NodeHandle kNode = 5;
constexpr auto kBound = std::chrono::milliseconds(200);

// The timeout is short because the silent and endless cases run into it in full. The 1 ms poll
// leaves room for many reads within the 200 ms.
IdentityReadLimits testLimits() {
    IdentityReadLimits limits;
    limits.valueTimeout = kBound;
    limits.pollInterval = std::chrono::milliseconds(1);
    return limits;
}

// The six texts in one comparable value, so that a case checks them together. The serial comes
// first here, while DeviceIdentity has it last, so a brace list for one does not fit the other.
struct Identity {
    std::string serial, hardwareName, hardwareVersion, firmwareName, firmwareVersion, imageVersion;
    bool operator==(const Identity& o) const {
        return serial == o.serial && hardwareName == o.hardwareName && hardwareVersion == o.hardwareVersion &&
               firmwareName == o.firmwareName && firmwareVersion == o.firmwareVersion &&
               imageVersion == o.imageVersion;
    }
};

// Lets the test framework print the six texts when a comparison fails. It is found through the
// namespace of Identity, so the two must stay in the same one.
std::ostream& operator<<(std::ostream& out, const Identity& i) {
    return out << "{" << i.serial << ", " << i.hardwareName << ", " << i.hardwareVersion << ", "
               << i.firmwareName << ", " << i.firmwareVersion << ", " << i.imageVersion << "}";
}

// Copies field by field by name, which bridges the different field order of the two structs. An
// exception from a reader passes through to the test.
Identity identityOf(DeviceId& reader, NodeHandle node = kNode) {
    const auto read = Ondrix::DeviceUpdate::readDeviceIdentity(reader, node);
    return {read.serialNumber, read.hardwareName,    read.hardwareVersion,
            read.firmwareName, read.firmwareVersion, read.imageVersion};
}

// A header of the key/value task: 16 bytes of key (not compared), then the length; `size` cuts
// or pads it.
FakePacket header(int32_t length, size_t size = 20) {
    // The cast keeps the bits, so -1 is written as FF FF FF FF. The full header is 16 + 4 = 20
    // bytes: a size of 12 removes the whole length, 19 removes its last byte, and 24 appends four
    // zero bytes.
    Bytes data = concat({bytesOf("ignored-key", 16), le32(static_cast<uint32_t>(length))});
    data.resize(size, 0);
    return {1, data};
}

// The piece is padded to `size`, and the padding counts as received bytes although it is not part
// of the text. "rc" with size 8 therefore brings the reader 8 bytes closer to the announced
// length.
FakePacket text(const std::string& piece, size_t size = 16) {
    return {3, bytesOf(piece, size)};
}

class IdentityTest : public ::testing::Test {
protected:
    // Indexing creates the node when it is absent. A test that has cleared the nodes must call
    // this, even with nothing to set, or the network has no node 5.
    FakeNode& node() { return fake->nodes[kNode]; }
    InterfacePtr<INetwork> network() { return fake->network(); }

    InterfacedObjectRef<FakeNetwork> fake = makeInterfaced<FakeNetwork>();
};

} // namespace

TEST_F(IdentityTest, NewestGenerationFromProperties) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> properties;
        Identity expected;
    };
    // The fallback from firmware to software fields works per field: with an empty firmware name
    // and versions "1" and "2", the name is "sw" but the version stays "1". A missing image
    // version takes the firmware version after that fallback, hence "0.9" in the second case.
    const Case cases[] = {
        {"all six",
         {{"sys/HardwareSerialNumber", "S7"},
          {"sys/HardwareName", "Tracker"},
          {"sys/HardwareVersion", "2"},
          {"sys/FirmwareName", "fw"},
          {"sys/FirmwareVersion", "3.1"},
          {"sys/ImageVersion", "3.1-img"}},
         {"S7", "Tracker", "2", "fw", "3.1", "3.1-img"}},
        {"software names and no image version",
         {{"sys/HardwareSerialNumber", "S7"}, {"sys/SoftwareName", "sw"}, {"sys/SoftwareVersion", "0.9"}},
         {"S7", "", "", "sw", "0.9", "0.9"}},
        {"an empty firmware name falls back too",
         {{"sys/FirmwareName", ""},
          {"sys/SoftwareName", "sw"},
          {"sys/FirmwareVersion", "1"},
          {"sys/SoftwareVersion", "2"}},
         {"", "", "", "sw", "1", "1"}},
        {"firmware fields win over software fields",
         {{"sys/FirmwareName", "fw"}, {"sys/SoftwareName", "sw"}},
         {"", "", "", "fw", "", ""}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        // Starting from no nodes keeps the properties of one case from filling the gaps of the
        // next.
        fake->nodes.clear();
        node().stringProperties = c.properties;
        DeviceIdMdn7 reader(network());
        EXPECT_EQ(identityOf(reader), c.expected) << c.name;
    }
    fake->propertiesFail = true;
    DeviceIdMdn7 reader(network());
    EXPECT_EQ(identityOf(reader), Identity{}) << "every read fails";
    EXPECT_EQ(identityOf(reader, 99), Identity{}) << "no such node";
}

// The reader writes a key, then collects text from type-3 packets until the length in the type-1
// header is reached or the task ends. The cases vary how the packets are cut into batches and what
// arrives in place of the expected ones.
TEST_F(IdentityTest, SecondGenerationKeyValueTask) {
    using After = TaskScript::After;
    struct Case {
        const char* name;
        std::vector<Batch> batches;
        std::string text;
        // Silent leaves the task open after its last batch. A case with it passes only if the
        // reader stops by itself, as running into the time bound would give an empty text.
        After after = After::End;
        size_t reads = 0; // 0: not checked
    };
    // In "pieces in batches" the length 16 is met by 8 + 8 bytes at the third read, though the
    // text has only 10 characters. A length of 0 or below ends the reading, but the rest of that
    // batch still counts, so "XY" is kept and "late" is not read. A packet of type 4 or 0 discards
    // the text gathered so far, whereas a normal end of the task keeps it. Headers below 20 bytes
    // give an empty text; extra bytes at the end of a header are ignored.
    const Case cases[] = {
        {"one batch", {{header(10), text("ABC_1.2_rc")}}, "ABC_1.2_rc"},
        {"pieces in batches",
         {{header(16)}, {text("ABC_1.2_", 8)}, {text("rc", 8)}},
         "ABC_1.2_rc",
         After::Silent,
         3},
        {"a piece without a zero byte", {{header(16), text("0123456789abcdef")}}, "0123456789abcdef"},
        {"status packets change nothing",
         {{FakePacket{5, {1}}, header(3)}, {text("A_B"), FakePacket{5, {0}}}},
         "A_B"},
        {"a type-4 packet after text", {{header(32), text("ABC_")}, {FakePacket{4, {0}}}}, ""},
        {"a type-0 packet", {{header(32), FakePacket{0, {}}}}, ""},
        {"header of length 0 ends after its batch", {{header(0)}, {text("late")}}, "", After::Silent, 1},
        {"header of length 0 with text in its batch",
         {{header(0), text("XY")}, {text("late")}},
         "XY",
         After::Silent,
         1},
        {"negative length ends after its batch",
         {{text("A_"), header(-1)}, {text("late")}},
         "A_",
         After::Silent,
         1},
        {"a 12-byte header", {{header(3, 12), text("A_B")}}, ""},
        {"a 19-byte header", {{header(3, 19), text("A_B")}}, ""},
        {"a longer header", {{header(3, 24), text("A_B")}}, "A_B"},
        {"the task ends before the length", {{header(100), text("A_B")}}, "A_B"},
        {"the task ends at once", {}, ""},
        {"text before the header", {{text("A_B")}, {header(16)}}, "A_B"},
    };
    for (const Case& c : cases) {
        fake->nodes.clear();
        fake->clearLog();
        TaskScript script;
        script.batches = c.batches;
        script.after = c.after;
        node().tasks["Mdn6Property"] = script;
        DeviceIdMdn6 reader(network(), testLimits());
        EXPECT_EQ(reader.readKey(kNode, "def/hardV"), c.text) << c.name;
        const auto log = fake->log();
        // The entries below are read by index, so a shorter log must stop the test here.
        ASSERT_GE(log.size(), 3u) << c.name;
        EXPECT_EQ(log[0], "start 5 Mdn6Property") << c.name;
        // The key goes out as a type-2 packet of 16 bytes: the 9 characters of "def/hardV" and 7
        // bytes of padding, which the log shows as dots.
        EXPECT_EQ(log[1], "write Mdn6Property 2 16 def/hardV.......") << c.name;
        EXPECT_EQ(log.back(), "release Mdn6Property") << c.name;
        if (c.reads != 0) {
            // The count shows that the reader did not ask again once it had its answer, which the
            // text alone would not reveal.
            EXPECT_EQ(fake->logged("tryRead").size(), c.reads) << c.name;
        }
    }
}

TEST_F(IdentityTest, SecondGenerationRefusals) {
    struct Case {
        const char* name;
        std::function<void(TaskScript&)> script;
        std::string key;
        std::vector<std::string> log;
    };
    // The logs show how far the reader gets. A 16-byte key is turned down after the start but
    // before the write, and the task is still released. Without a connection or with a failing
    // start there is no task to release, so the log ends at the start.
    const Case cases[] = {
        {"a key of 16 bytes",
         [](TaskScript&) {},
         "0123456789abcdef",
         {"start 5 Mdn6Property", "release Mdn6Property"}},
        {"a refused write",
         [](TaskScript& s) { s.refusesWrites = true; },
         "def/hardV",
         {"start 5 Mdn6Property", "write Mdn6Property 2 16 def/hardV.......", "release Mdn6Property"}},
        {"no connection",
         [](TaskScript& s) { s.noConnection = true; },
         "def/hardV",
         {"start 5 Mdn6Property"}},
        {"a failing start",
         [](TaskScript& s) { s.startFails = E_FAIL_RESULT; },
         "def/hardV",
         {"start 5 Mdn6Property"}},
    };
    for (const Case& c : cases) {
        fake->nodes.clear();
        fake->clearLog();
        TaskScript script;
        // The task would deliver "A_B" if it were read, so an empty answer means that the refusal
        // stopped the reader.
        script.batches = {{header(3), text("A_B")}};
        c.script(script);
        node().tasks["Mdn6Property"] = script;
        DeviceIdMdn6 reader(network(), testLimits());
        // A start that fails gives an empty text here, not an exception. The third-generation
        // reader differs: it passes such a failure on.
        EXPECT_EQ(reader.readKey(kNode, c.key), "") << c.name;
        EXPECT_EQ(fake->log(), c.log) << c.name;
    }
}

TEST_F(IdentityTest, SecondGenerationValues) {
    TaskScript script;
    // The answer depends on the key written, so a reader that asks for the wrong key gets another
    // value's text. The lengths match the texts, for example 9 for "F6_2.0_rc".
    script.batchesByKey = {{"def/serialN", {{header(2), text("S6")}}},
                           {"def/hardV", {{header(6), text("H6_1.0")}}},
                           {"def/softV", {{header(9), text("F6_2.0_rc")}}}};
    node().tasks["Mdn6Property"] = script;
    DeviceIdMdn6 reader(network(), testLimits());
    // The serial is taken whole, the other texts are cut at the first underscore, and "def/softV"
    // serves the firmware name, its version and the image version. That makes 1 + 2 + 3 = 6 runs
    // of the task.
    EXPECT_EQ(identityOf(reader), (Identity{"S6", "H6", "1.0", "F6", "2.0_rc", "2.0_rc"}));
    // Each value runs the task anew; the hardware name and version each ask for "def/hardV".
    EXPECT_EQ(fake->logged("start").size(), 6u);
    EXPECT_EQ(fake->logged("release").size(), 6u);
}

TEST_F(IdentityTest, ThirdGenerationSerialNumbers) {
    // Each byte is different, so a wrong offset or order shows up in the hexadecimal text.
    const Bytes sixteen = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                           0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    const Bytes twelve(sixteen.begin(), sixteen.begin() + 12);
    auto task = [](std::vector<Batch> batches) {
        TaskScript script;
        script.batches = std::move(batches);
        return script;
    };
    // One packet that holds the whole value, after which the task ends.
    auto value = [&](const Bytes& bytes) { return task({{FakePacket{0, bytes}}}); };
    struct Case {
        const char* name;
        // An empty optional means that the node does not have this task, which is different from a
        // task that delivers nothing.
        std::optional<TaskScript> longForm;
        std::optional<TaskScript> shortForm;
        std::string serial;
        bool asksShortForm;
    };
    // The long form must be exactly 4 + 16 = 20 bytes with a count from 1 to 16, and the count
    // says how many bytes become text: 6 gives the 12 digits "0123456789AB". With a count of 0 or
    // 17, or with 19 or 21 bytes in total, the reader turns to the short form. That one has no
    // count and must be exactly 12 bytes, which give 24 digits. Packets are joined before the size
    // is checked, so 5 + 7 bytes are a valid short form.
    const Case cases[] = {
        {"long, count 6", value(concat({le32(6), sixteen})), value(twelve), "0123456789AB", false},
        {"long, count 16", value(concat({le32(16), sixteen})), {}, "0123456789ABCDEF1032547698BADCFE", false},
        {"long, count 1", value(concat({le32(1), sixteen})), {}, "01", false},
        {"long in two packets",
         task({{FakePacket{0, le32(2)}}, {FakePacket{0, sixteen}}}),
         {},
         "0123",
         false},
        {"long, count 17, then short", value(concat({le32(17), sixteen})), value(twelve),
         "0123456789ABCDEF10325476", true},
        {"long, count 0, then short", value(concat({le32(0), sixteen})), value(twelve),
         "0123456789ABCDEF10325476", true},
        {"long of 19 bytes, then short", value(concat({le32(6), Bytes(15, 1)})), value(twelve),
         "0123456789ABCDEF10325476", true},
        {"long of 21 bytes, then short", value(concat({le32(6), sixteen, Bytes{0}})), value(twelve),
         "0123456789ABCDEF10325476", true},
        {"no long task, short of 12", {}, value(twelve), "0123456789ABCDEF10325476", true},
        {"short of 11", {}, value(Bytes(11, 0xAA)), "", true},
        {"short of 13", {}, value(Bytes(13, 0xAA)), "", true},
        {"short of 12 in pieces",
         {},
         task({{FakePacket{0, Bytes(5, 0)}, FakePacket{0, Bytes(7, 0xFF)}}}),
         "0000000000FFFFFFFFFFFFFF",
         true},
        {"neither", {}, {}, "", true},
    };
    for (const Case& c : cases) {
        fake->nodes.clear();
        fake->clearLog();
        if (c.longForm)
            node().tasks["Mdn5Serial"] = *c.longForm;
        if (c.shortForm)
            node().tasks["Mdn5ShortSerial"] = *c.shortForm;
        DeviceIdMdn5 reader(network(), testLimits());
        EXPECT_EQ(reader.getSerialNumber(kNode), c.serial) << c.name;
        // The short form is a second task on the device, so it must not be started once the long
        // form has answered. The start is logged even when the node lacks the task.
        EXPECT_EQ(fake->logged("start 5 Mdn5ShortSerial").size(), c.asksShortForm ? 1u : 0u) << c.name;
    }
}

TEST_F(IdentityTest, ThirdGenerationTexts) {
    struct Case {
        const char* name;
        Bytes hardware;
        Bytes firmware;
        Identity expected; // serial left empty
    };
    // The text is first cut at a zero byte, then split at the first underscore: "HW_3", a zero and
    // "junk_x" give "HW" and "3". Without an underscore both parts are empty, so "HW" alone does
    // not count as a name. The image version repeats the firmware version, as this generation has
    // no separate task for it here.
    const Case cases[] = {
        {"names and versions", bytesOf("HW_2"), bytesOf("FW_1.4"), {"", "HW", "2", "FW", "1.4", "1.4"}},
        {"further underscores stay in the version",
         bytesOf("HW_2_b"),
         bytesOf("FW_1_2"),
         {"", "HW", "2_b", "FW", "1_2", "1_2"}},
        {"a text without an underscore", bytesOf("HW"), bytesOf("FW"), {}},
        {"the text ends at a zero byte",
         concat({bytesOf("HW_3"), Bytes{0}, bytesOf("junk_x")}),
         bytesOf("_1"),
         {"", "HW", "3", "", "1", "1"}},
        {"empty values", {}, {}, {}},
    };
    for (const Case& c : cases) {
        fake->nodes.clear();
        TaskScript hardware;
        hardware.batches = {{FakePacket{0, c.hardware}}};
        TaskScript firmware;
        firmware.batches = {{FakePacket{0, c.firmware}}};
        node().tasks["Mdn5Hardware"] = hardware;
        node().tasks["Mdn5Firmware"] = firmware;
        DeviceIdMdn5 reader(network(), testLimits());
        EXPECT_EQ(identityOf(reader), c.expected) << c.name;
    }
}

TEST_F(IdentityTest, ThirdGenerationPassesNetworkFailuresOn) {
    TaskScript failing;
    // The literal does not fit a signed 32-bit value, so it is cast here and in the comparison
    // below. The reader must hand on this exact code.
    failing.startFails = static_cast<int32_t>(0x80070015u);
    node().tasks["Mdn5Serial"] = failing;
    DeviceIdMdn5 reader(network(), testLimits());
    try {
        reader.getSerialNumber(kNode);
        // Reached only when nothing was thrown; without it the test would pass in silence.
        ADD_FAILURE() << "no failure";
    } catch (const Exception& error) {
        EXPECT_EQ(error.code(), static_cast<int32_t>(0x80070015u));
        EXPECT_EQ(error.message(), "Task start failed on node 5");
    }
    // Through the combining reader the failure fails the whole identity.
    SmartDeviceId smart(network(), testLimits());
    // The node has no properties and no key/value task, so the combining reader comes to the
    // failing serial task. It does not treat the failure as an empty answer.
    EXPECT_THROW(identityOf(smart), Exception);
}

// A device that keeps a task open, silent or streaming, costs at most the bound per value and
// answers empty; the task is ended.
TEST_F(IdentityTest, SilentAndEndlessTasksEndWithinTheBound) {
    using After = TaskScript::After;
    struct Case {
        const char* name;
        const char* task;
        TaskScript script;
    };
    // `stream` is the packet that After::Stream sends over and over once the batches are used up.
    // The other endings do not need it, so it has a default.
    auto make = [](std::vector<Batch> batches, After after, FakePacket stream = {3, Bytes(16, 'x')}) {
        TaskScript script;
        script.batches = std::move(batches);
        script.after = after;
        script.streamPacket = std::move(stream);
        return script;
    };
    // A length of 1 << 30 is far more than can arrive within the bound, so the length cannot end
    // the reading. The streams differ in what they add: text, zero bytes that add no text, or
    // status packets. A text that is unfinished at the bound is dropped: "HW_" would already split
    // into the name "HW", yet the answer must be empty.
    const Case cases[] = {
        {"key/value task silent after its header", "Mdn6Property", make({{header(10)}}, After::Silent)},
        {"key/value task silent from the start", "Mdn6Property", make({}, After::Silent)},
        {"key/value text without end", "Mdn6Property", make({{header(1 << 30)}}, After::Stream)},
        {"key/value zero pieces without end", "Mdn6Property",
         make({{header(1 << 30)}}, After::Stream, {3, Bytes(16)})},
        {"key/value status packets without end", "Mdn6Property", make({}, After::Stream, {5, {1}})},
        {"value task silent", "Mdn5Hardware", make({{FakePacket{0, bytesOf("HW_")}}}, After::Silent)},
        {"value task without end", "Mdn5Hardware", make({}, After::Stream, {0, bytesOf("HW_1")})},
        {"serial task without end", "Mdn5Serial", make({}, After::Stream, {0, Bytes(4)})},
    };
    for (const Case& c : cases) {
        fake->nodes.clear();
        fake->clearLog();
        node().tasks[c.task] = c.script;
        // A steady clock does not jump when the system time is set, so the measured duration
        // holds.
        const auto started = Clock::now();
        std::string answer;
        if (std::string(c.task) == "Mdn6Property")
            answer = DeviceIdMdn6(network(), testLimits()).readKey(kNode, "def/hardV");
        else if (std::string(c.task) == "Mdn5Serial")
            answer = DeviceIdMdn5(network(), testLimits()).getSerialNumber(kNode);
        else
            answer = DeviceIdMdn5(network(), testLimits()).getHardwareName(kNode);
        const auto took = Clock::now() - started;
        EXPECT_EQ(answer, "") << c.name;
        // Without the bound these never end: beyond it, the hang guard alone.
        EXPECT_LT(took, kBound + TestSupport::kHangGuard) << c.name;
        // Running out of time must not leave the task open on the device, nor release it twice.
        EXPECT_EQ(fake->logged("release").size(), 1u) << c.name;
    }
}

TEST_F(IdentityTest, CombiningReaderAsksNoLaterReaderOnceOneAnswered) {
    struct Case {
        const char* name;
        std::function<void(FakeNode&)> setUp;
        Identity expected;
        // Prefixes of log entries that must not occur: "start" rules out tasks of all kinds,
        // "start 5 Mdn5" just those of the third generation.
        std::vector<std::string> neverStarted;
    };
    TaskScript mdn6;
    mdn6.batchesByKey = {{"def/serialN", {{header(2), text("S6")}}},
                         {"def/hardV", {{header(6), text("H6_1.0")}}},
                         {"def/softV", {{header(6), text("F6_2.0")}}}};
    TaskScript mdn6HardwareWithoutVersion = mdn6;
    // "ABC" has no underscore, so neither a name nor a version comes out of it and both count as
    // unanswered.
    mdn6HardwareWithoutVersion.batchesByKey["def/hardV"] = {{header(3), text("ABC")}};
    TaskScript hardware5;
    hardware5.batches = {{FakePacket{0, bytesOf("H5_7")}}};
    // The choice is made per text, not per node. In the third case the hardware texts come from
    // the third generation while serial and firmware stay with the second, and the serial and
    // firmware tasks of the third must not start. Tasks that must not be asked are still present
    // where a case sets them, so the log would show an unwanted start.
    const Case cases[] = {
        {"newest generation",
         [](FakeNode& n) {
             n.stringProperties = {{"sys/HardwareSerialNumber", "S7"}, {"sys/HardwareName", "H7"},
                                   {"sys/HardwareVersion", "1"},       {"sys/FirmwareName", "F7"},
                                   {"sys/FirmwareVersion", "3"},       {"sys/ImageVersion", "3i"}};
             n.tasks["Mdn6Property"] = TaskScript();
             n.tasks["Mdn5Serial"] = TaskScript();
         },
         {"S7", "H7", "1", "F7", "3", "3i"},
         {"start"}},
        {"second generation",
         [&](FakeNode& n) {
             n.tasks["Mdn6Property"] = mdn6;
             n.tasks["Mdn5Serial"] = TaskScript();
             n.tasks["Mdn5Hardware"] = TaskScript();
         },
         {"S6", "H6", "1.0", "F6", "2.0", "2.0"},
         {"start 5 Mdn5"}},
        {"\"ABC\" from the second generation asks the third",
         [&](FakeNode& n) {
             n.tasks["Mdn6Property"] = mdn6HardwareWithoutVersion;
             n.tasks["Mdn5Hardware"] = hardware5;
         },
         {"S6", "H5", "7", "F6", "2.0", "2.0"},
         {"start 5 Mdn5Serial", "start 5 Mdn5Firmware"}},
        {"mixed: a property answers, the rest from the third generation",
         [&](FakeNode& n) {
             // The name "H7" comes from the property and the version "7" from the third
             // generation's "H5_7", so one identity can mix two generations.
             n.stringProperties = {{"sys/HardwareName", "H7"}};
             n.tasks["Mdn5Hardware"] = hardware5;
         },
         {"", "H7", "7", "", "", ""},
         {}},
    };
    for (const Case& c : cases) {
        fake->nodes.clear();
        fake->clearLog();
        c.setUp(node());
        SmartDeviceId reader(network(), testLimits());
        EXPECT_EQ(identityOf(reader), c.expected) << c.name;
        for (const std::string& prefix : c.neverStarted)
            EXPECT_TRUE(fake->logged(prefix).empty()) << c.name << ": " << prefix;
    }
}

TEST_F(IdentityTest, ANodeNoReaderUnderstandsHasSixEmptyTexts) {
    // Creates a node without properties or tasks. The node exists, so the empty texts come from
    // readers that found nothing on it.
    node();
    SmartDeviceId reader(network(), testLimits());
    const auto info = makeInterfaced<Ondrix::DeviceUpdate::DeviceInfo>(
        Ondrix::DeviceUpdate::readDeviceIdentity(reader, kNode));
    auto deviceInfo = info->asInterface<Ondrix::DeviceUpdate::IDeviceInfo>();
    using Getter = int32_t (Ondrix::DeviceUpdate::IDeviceInfo::*)(ArrayOut<char>);
    const Getter getters[] = {
        &Ondrix::DeviceUpdate::IDeviceInfo::getHardwareName,
        &Ondrix::DeviceUpdate::IDeviceInfo::getHardwareVersion,
        &Ondrix::DeviceUpdate::IDeviceInfo::getFirmwareName,
        &Ondrix::DeviceUpdate::IDeviceInfo::getFirmwareVersion,
        &Ondrix::DeviceUpdate::IDeviceInfo::getImageVersion,
        &Ondrix::DeviceUpdate::IDeviceInfo::getSerialNumber,
    };
    for (Getter getter : getters) {
        // Filled beforehand, so that a getter which succeeds without writing its empty text is
        // noticed.
        std::string value = "x";
        EXPECT_EQ((deviceInfo.get()->*getter)(stringOut(value)), S_OK_RESULT);
        EXPECT_EQ(value, "");
    }
    // Every value: its property reads, a refused key/value task and its own third-generation task.
    EXPECT_EQ(fake->logged("start 5 Mdn6Property").size(), 6u);
}

TEST_F(IdentityTest, DeviceInfoHandsOutItsTexts) {
    // Six different texts, so that two getters mixed up with each other would fail the comparison.
    // The order is that of DeviceIdentity, with the serial last.
    const auto info = makeInterfaced<Ondrix::DeviceUpdate::DeviceInfo>(
        Ondrix::DeviceUpdate::DeviceIdentity{"hn", "hv", "fn", "fv", "iv", "sn"});
    auto deviceInfo = info->asInterface<Ondrix::DeviceUpdate::IDeviceInfo>();
    std::array<std::string, 6> values;
    EXPECT_EQ(deviceInfo->getHardwareName(stringOut(values[0])), S_OK_RESULT);
    EXPECT_EQ(deviceInfo->getHardwareVersion(stringOut(values[1])), S_OK_RESULT);
    EXPECT_EQ(deviceInfo->getFirmwareName(stringOut(values[2])), S_OK_RESULT);
    EXPECT_EQ(deviceInfo->getFirmwareVersion(stringOut(values[3])), S_OK_RESULT);
    EXPECT_EQ(deviceInfo->getImageVersion(stringOut(values[4])), S_OK_RESULT);
    EXPECT_EQ(deviceInfo->getSerialNumber(stringOut(values[5])), S_OK_RESULT);
    EXPECT_EQ(values, (std::array<std::string, 6>{"hn", "hv", "fn", "fv", "iv", "sn"}));
}

TEST(TaskIdTest, GuidTextsGiveTheirBinaryLayout) {
    using Ondrix::DeviceUpdate::parseGuid;
    using Layout = std::array<uint8_t, 16>;
    // Copies the id as it lies in memory, since those are the bytes compared here. It relies on
    // TaskId being 16 bytes long.
    auto bytes = [](const TaskId& id) {
        Layout out;
        std::memcpy(out.data(), &id, 16);
        return out;
    };
    struct Case {
        TaskId id;
        Layout layout;
    };
    // The first three groups are stored with the low byte first, the last eight bytes as written:
    // "f8b9aeff-3086-4f98-b16b" becomes FF AE B9 F8, 86 30, 98 4F, B1 6B. The text in capitals
    // shows that both letter cases are read. The named constants are compared too, so a change to
    // one of those ids fails here.
    const Case cases[] = {
        // The device network's stop and property tasks.
        {parseGuid("f8b9aeff-3086-4f98-b16b-d7cdc6b3befc"),
         {0xff, 0xae, 0xb9, 0xf8, 0x86, 0x30, 0x98, 0x4f, 0xb1, 0x6b, 0xd7, 0xcd, 0xc6, 0xb3, 0xbe, 0xfc}},
        {parseGuid("eda66e21-f84b-4d91-9e94-730f0a8225d8"),
         {0x21, 0x6e, 0xa6, 0xed, 0x4b, 0xf8, 0x91, 0x4d, 0x9e, 0x94, 0x73, 0x0f, 0x0a, 0x82, 0x25, 0xd8}},
        // The device key, bootloader switch and firmware write tasks.
        {parseGuid("3588d45b-0d36-4a49-bb6a-30199f0c4cd8"),
         {0x5b, 0xd4, 0x88, 0x35, 0x36, 0x0d, 0x49, 0x4a, 0xbb, 0x6a, 0x30, 0x19, 0x9f, 0x0c, 0x4c, 0xd8}},
        {parseGuid("f4b908ed-ad1e-4581-a2e9-b9217e2e5de1"),
         {0xed, 0x08, 0xb9, 0xf4, 0x1e, 0xad, 0x81, 0x45, 0xa2, 0xe9, 0xb9, 0x21, 0x7e, 0x2e, 0x5d, 0xe1}},
        {parseGuid("894dc083-e62a-4085-b261-92ea2a7c82ee"),
         {0x83, 0xc0, 0x4d, 0x89, 0x2a, 0xe6, 0x85, 0x40, 0xb2, 0x61, 0x92, 0xea, 0x2a, 0x7c, 0x82, 0xee}},
        {parseGuid("F4B908ED-AD1E-4581-A2E9-B9217E2E5DE0"),
         {0xed, 0x08, 0xb9, 0xf4, 0x1e, 0xad, 0x81, 0x45, 0xa2, 0xe9, 0xb9, 0x21, 0x7e, 0x2e, 0x5d, 0xe0}},
        // The identity tasks.
        {Ondrix::DeviceUpdate::Mdn6PropertyTaskId,
         {0xf7, 0xcd, 0xa6, 0x09, 0x61, 0x46, 0x71, 0x45, 0x97, 0x46, 0x26, 0xde, 0xbb, 0x92, 0xdf, 0x46}},
        {Ondrix::DeviceUpdate::Mdn5SerialTaskId,
         {0x4e, 0xff, 0x44, 0xf0, 0x62, 0x2b, 0x9f, 0x4c, 0xa0, 0xa1, 0x19, 0x68, 0xb8, 0xcf, 0x87, 0x52}},
        {Ondrix::DeviceUpdate::Mdn5ShortSerialTaskId,
         {0x64, 0xd8, 0xe6, 0x39, 0xfb, 0x51, 0xc5, 0x44, 0x9f, 0x78, 0x6e, 0x52, 0x3d, 0x3f, 0x3b, 0x27}},
        {Ondrix::DeviceUpdate::Mdn5HardwareTaskId,
         {0x8f, 0x60, 0xfc, 0x19, 0x8f, 0x48, 0x7b, 0x49, 0xa3, 0x08, 0x83, 0x5a, 0xb8, 0x4c, 0x33, 0x06}},
        {Ondrix::DeviceUpdate::Mdn5FirmwareTaskId,
         {0x43, 0x76, 0xe7, 0x12, 0x99, 0x49, 0x14, 0x48, 0x8b, 0xda, 0x5a, 0xd3, 0xeb, 0xb3, 0x4e, 0x6e}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytes(c.id), c.layout);
}

TEST(SplitNameVersionTest, CutsAtTheFirstUnderscore) {
    struct Case {
        std::string text, name, version;
    };
    // Later underscores stay in the version, so "__" gives an empty name and "_". One half may be
    // empty when there is an underscore, as in "_1" and "A_"; without one, both are empty and the
    // text itself is lost.
    const Case cases[] = {
        {"ABC_1.2_rc", "ABC", "1.2_rc"},
        {"ABC", "", ""},
        {"", "", ""},
        {"_1", "", "1"},
        {"A_", "A", ""},
        {"__", "", "_"},
    };
    for (const Case& c : cases) {
        const NameVersion split = splitNameVersion(c.text);
        EXPECT_EQ(split.name, c.name) << c.text;
        EXPECT_EQ(split.version, c.version) << c.text;
    }
}
