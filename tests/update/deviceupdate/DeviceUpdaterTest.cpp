// The firmware write, the bootloader switch and the search by serial number over a scripted
// device network: packets and progress, the device's answers in every order, the bounds on
// silent tasks, and the search that must not take a rebooting device's old node.
#include "FakeDeviceNetwork.h"
#include "support/HangGuard.h"

#include <deviceupdate/DeviceUpdater.h>
#include <deviceupdate/SmartDeviceId.h>

#include <Ondrix/DeviceUpdate/TaskIds.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace DeviceUpdateTest;
using namespace Ondrix::DeviceUpdate;

namespace {

constexpr NodeHandle kNode = 1;
// The go-on is type 1 with a first byte of 1. The cases below give the same type with a 0 or with
// no data, and neither counts as one.
const FakePacket kGoOn{1, {1}};
// Type 2 ends the write, and its first byte becomes the result of writeFirmware: 1 here, 7 for the
// packet {7, 1} in a case below.
const FakePacket kWritten{2, {1}};

// Printable bytes, so the log shows them as they went out.
Bytes firmwareOf(size_t size) {
    Bytes firmware(size);
    // No byte is zero, so a '.' in the log can only be filling. The letters repeat every 26 bytes,
    // which does not divide 128: the packets at offsets 0, 128 and 256 start with 'A', 'Y' and
    // 'W', so a repeated or swapped packet shows.
    for (size_t i = 0; i < size; ++i)
        firmware[i] = static_cast<uint8_t>('A' + i % 26);
    return firmware;
}

// Each inner list is what one tryRead hands out. With no batches at all and the default `after`,
// the first read already reports the task as finished.
TaskScript answering(std::vector<Batch> batches, TaskScript::After after = TaskScript::After::End) {
    TaskScript script;
    script.batches = std::move(batches);
    script.after = after;
    return script;
}

// A new fixture, and so a new fake, is made for each test. Cases looped over inside one test share
// the fake and have to reset its nodes and log themselves.
class DeviceUpdaterTest : public ::testing::Test {
protected:
    // Each call builds another updater over the same fake, so whatever carries over between two
    // calls is in the fake, not in the updater.
    DeviceUpdater updater() { return DeviceUpdater(fake->network(), shortUpdateLimits()); }

    InterfacedObjectRef<FakeNetwork> fake = makeInterfaced<FakeNetwork>();
};

} // namespace

TEST_F(DeviceUpdaterTest, WriteFirmwarePackets) {
    using After = TaskScript::After;
    // The go-on is scripted although the write is refused: a writer that read on after the refusal
    // would find it, and the expected count of 0 reads would fail.
    TaskScript refusing = answering({{kGoOn}});
    refusing.refusesWrites = true;
    TaskScript noConnection;
    noConnection.noConnection = true;
    struct Case {
        const char* name;
        size_t firmwareSize;
        std::map<std::string, TaskScript> tasks;
        FirmwareWriteResult expected;
        std::string task; // the one started, empty for none
        size_t packetSize;
        // Counts write calls, so a refused packet is included.
        size_t packets;
        // One value for each accepted packet: the share of the firmware that went out before it,
        // but 1.0 for a zero-filled last one. 256 bytes give 0 and 128 / 256 = 0.5; 40 bytes in
        // packets of 32 give 0 and 1.0.
        std::vector<double> progress;
        int reads; // tryRead calls; -1 where a silent task is polled until the bound
    };
    // Results: the device's own code where it sent one (1 or 7), 2 where a started task gave no
    // usable answer, 13 without a write task, 14 without a connection. Reads are one per packet
    // and one for the result, so 300 bytes take 3 + 1 = 4, or 3 when the result comes along with
    // the last go-on.
    const std::vector<Case> cases = {
        {"300 bytes: two full packets, one zero-filled; the 128-byte task is preferred",
         300,
         {{"FirmwareWrite128", answering({{kGoOn}, {kGoOn}, {kGoOn}, {kWritten}})},
          {"FirmwareWrite32", answering({})}},
         1,
         "FirmwareWrite128",
         128,
         3,
         {0.0, 128.0 / 300.0, 1.0},
         4},
        {"256 bytes: two full packets and no zero-filled one",
         256,
         {{"FirmwareWrite128", answering({{kGoOn}, {kGoOn}, {kWritten}})}},
         1,
         "FirmwareWrite128",
         128,
         2,
         {0.0, 0.5},
         3},
        {"empty firmware: the final read alone decides",
         0,
         {{"FirmwareWrite128", answering({{kWritten}})}},
         1,
         "FirmwareWrite128",
         128,
         0,
         {},
         1},
        {"a go-on and the result in one batch end the write without a final read",
         300,
         {{"FirmwareWrite128", answering({{kGoOn}, {kGoOn}, {kGoOn, kWritten}})}},
         1,
         "FirmwareWrite128",
         128,
         3,
         {0.0, 128.0 / 300.0, 1.0},
         3},
        {"an early result leaves the rest unsent",
         300,
         {{"FirmwareWrite128", answering({{kWritten}})}},
         1,
         "FirmwareWrite128",
         128,
         1,
         {0.0},
         1},
        {"the device's failure code",
         300,
         {{"FirmwareWrite128", answering({{kGoOn}, {FakePacket{2, {7, 1}}}})}},
         7,
         "FirmwareWrite128",
         128,
         2,
         {0.0, 128.0 / 300.0},
         2},
        {"a task that ends unanswered",
         300,
         {{"FirmwareWrite128", answering({{kGoOn}})}},
         2,
         "FirmwareWrite128",
         128,
         2,
         {0.0, 128.0 / 300.0},
         2},
        {"packets that are neither a go-on nor a result",
         300,
         {{"FirmwareWrite128", answering({{FakePacket{1, {0}}, FakePacket{3, {1}}}}, After::Silent)}},
         2,
         "FirmwareWrite128",
         128,
         1,
         {0.0},
         1},
        {"a result without data is ignored",
         128,
         {{"FirmwareWrite128", answering({{FakePacket{2, {}}, kGoOn}, {FakePacket{1, {}}, kWritten}})}},
         1,
         "FirmwareWrite128",
         128,
         1,
         {0.0},
         2},
        {"a refused packet answers at once",
         300,
         {{"FirmwareWrite128", refusing}},
         2,
         "FirmwareWrite128",
         128,
         1,
         {},
         0},
        {"silence ends at the bound",
         300,
         {{"FirmwareWrite128", answering({}, After::Silent)}},
         2,
         "FirmwareWrite128",
         128,
         1,
         {0.0},
         -1},
        {"the 32-byte task alone",
         40,
         {{"FirmwareWrite32", answering({{kGoOn}, {kGoOn}, {kWritten}})}},
         1,
         "FirmwareWrite32",
         32,
         2,
         {0.0, 1.0},
         3},
        {"neither write task", 300, {{"BootloaderSwitch", answering({})}}, 13, "", 0, 0, {}, 0},
        {"no connection", 300, {{"FirmwareWrite128", noConnection}}, 14, "FirmwareWrite128", 128, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing the whole map also removes the tasks of the case before, which could otherwise
        // be picked instead of this case's own.
        fake->nodes = {{kNode, FakeNode{{}, c.tasks}}};
        fake->clearLog();
        std::vector<double> progress;
        const Bytes firmware = firmwareOf(c.firmwareSize);
        EXPECT_EQ(updater().writeFirmware(kNode, firmware, [&](double p) { progress.push_back(p); }),
                  c.expected);
        // The doubles are compared exactly, which is why the table spells them as divisions and
        // not as rounded decimals.
        EXPECT_EQ(progress, c.progress);

        // At most one start is allowed, so a failed write must not be tried again on the other
        // write task.
        EXPECT_EQ(fake->logged("start ").size(), c.task.empty() ? 0u : 1u);
        if (c.task.empty())
            continue;
        EXPECT_EQ(fake->logged("start ").front(), "start 1 " + c.task);
        const auto writes = fake->logged("write ");
        // A wrong count leaves the whole test here, skipping the later cases, because the loop
        // below relies on it: one packet too many would put the offset past the firmware's end and
        // make the unsigned subtraction wrap.
        ASSERT_EQ(writes.size(), c.packets);
        for (size_t i = 0; i < writes.size(); ++i) {
            // Each packet is the firmware's next piece, a short last one filled with zero bytes.
            const size_t offset = i * c.packetSize;
            // For 300 bytes the third packet has offset 256 and takes min(128, 44) = 44 bytes; the
            // other 84 are expected as '.', the log's sign for a zero byte.
            const size_t taken = std::min(c.packetSize, c.firmwareSize - offset);
            std::string data(firmware.begin() + offset, firmware.begin() + offset + taken);
            data.append(c.packetSize - taken, '.');
            // The 0 is the packet type that carries firmware, and the size is the full packet size
            // even for a short last piece.
            EXPECT_EQ(writes[i], "write " + c.task + " 0 " + std::to_string(c.packetSize) + " " + data);
        }
        if (c.reads >= 0) {
            EXPECT_EQ(fake->logged("tryRead ").size(), static_cast<size_t>(c.reads));
        }
        // Every connection is released once the write ends.
        EXPECT_EQ(fake->logged("release ").size(), c.expected == 14 ? 0u : 1u);
    }
}

namespace {

// The empty scripts are enough here, since a task counts as supported by its name alone. The names
// must be spelled as taskName returns them.
FakeNode deviceNode(const std::string& serial, std::vector<std::string> tasks) {
    FakeNode node;
    node.stringProperties["sys/HardwareSerialNumber"] = serial;
    for (const std::string& task : tasks)
        node.tasks[task] = answering({});
    return node;
}

} // namespace

TEST_F(DeviceUpdaterTest, SearchBySerialNumber) {
    fake->nodes = {
        {1, deviceNode("OTHER", {})}, {2, deviceNode("S1", {})}, {3, deviceNode("S1", {"FirmwareWrite32"})}};
    SmartDeviceId reader(fake->network(), shortUpdateLimits().identity);
    const auto ms = [](int n) { return std::chrono::milliseconds(n); };

    // Nodes 2 and 3 both carry S1. The fake lists handles in ascending order, so without a task
    // condition the first match is 2.
    EXPECT_EQ(updater().findNodeBySerialNumber(reader, "S1", ms(50)), 2u);
    // Node 2 has neither task and is passed over. Node 3 has only the second one, so one of the
    // listed tasks is enough.
    EXPECT_EQ(updater().findNodeBySerialNumber(reader, "S1", ms(50),
                                               {FirmwareWrite128TaskId, FirmwareWrite32TaskId}),
              3u);
    // Compared in length too.
    EXPECT_EQ(updater().findNodeBySerialNumber(reader, "S", ms(0)), 0u);

    fake->clearLog();
    EXPECT_EQ(updater().findNodeBySerialNumber(reader, "", ms(50)), 0u);
    // An empty serial number is turned down before any scan, not searched for and missed.
    EXPECT_TRUE(fake->logged("getNodes").empty());

    // The time counts pauses: 50 ms in pauses of 10 ms is one scan and five more.
    fake->clearLog();
    EXPECT_EQ(updater().findNodeBySerialNumber(reader, "S9", ms(50)), 0u);
    EXPECT_EQ(fake->logged("getNodes").size(), 6u);
}

TEST_F(DeviceUpdaterTest, SwitchWaitsForTheBootloaderNotTheOldNode) {
    // The old node stays listed for a few scans after the switch, as a rebooting device's does,
    // and another device's bootloader is listed all along.
    fake->nodes = {{1, deviceNode("S1", {"BootloaderSwitch"})}, {4, deviceNode("S2", {"FirmwareWrite128"})}};
    // Below zero the countdown is off, so scans made before the switch starts do not use it up.
    int scansLeft = -1;
    fake->onStart = [&](NodeHandle, const std::string& task) {
        if (task == "BootloaderSwitch") {
            scansLeft = 3;
            // From here on both nodes 1 and 7 report S1, and the old one is listed first; only the
            // write task tells them apart.
            fake->nodes[7] = deviceNode("S1", {"FirmwareWrite128"});
        }
    };
    fake->onGetNodes = [&] {
        // The hook runs before the list is built, so the count goes 3, 2, 1, 0 and the third scan
        // after the start is the first without node 1. The test for > 0 keeps the count from
        // moving on after that.
        if (scansLeft > 0 && --scansLeft == 0)
            fake->nodes.erase(1);
    };
    SmartDeviceId reader(fake->network(), shortUpdateLimits().identity);
    EXPECT_EQ(updater().switchToBootloader(reader, 1), 7u);
    // Starting the task is the whole request: nothing is written on it, and it is ended at once.
    EXPECT_EQ(fake->logged("start ").size(), 1u);
    EXPECT_TRUE(fake->logged("write ").empty());
    EXPECT_EQ(fake->logged("release BootloaderSwitch").size(), 1u);
}

TEST_F(DeviceUpdaterTest, SwitchOfANodeAlreadyInItsBootloader) {
    fake->nodes = {{1, deviceNode("S1", {"FirmwareWrite128"})}};
    SmartDeviceId reader(fake->network(), shortUpdateLimits().identity);
    EXPECT_EQ(updater().switchToBootloader(reader, 1), 1u);
    // The node already offers a write task, so it is returned as it is and no switch is requested.
    EXPECT_TRUE(fake->logged("start ").empty());
}

TEST_F(DeviceUpdaterTest, SwitchGivesUpWhenTheDeviceNeverComesBack) {
    fake->nodes = {{1, deviceNode("S1", {"BootloaderSwitch"})}};
    // The hook runs before the fake looks the node up, so this start finds no node and answers
    // with a null connection.
    fake->onStart = [&](NodeHandle node, const std::string&) { fake->nodes.erase(node); };
    SmartDeviceId reader(fake->network(), shortUpdateLimits().identity);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(updater().switchToBootloader(reader, 1), 0u);
    // Without the bound the switch would wait for ever: beyond it, the hang guard alone.
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              shortUpdateLimits().rebootWait + TestSupport::kHangGuard);
}

TEST_F(DeviceUpdaterTest, EncryptionKey) {
    // The parentheses matter: braces would make a key of the two bytes 32 and 'k'.
    const Bytes key(32, 'k');
    // The type 3 packet comes first in the same batch, so the reader has to pass over it and still
    // find the confirmation behind it.
    TaskScript confirming = answering({{FakePacket{3, {1}}, kGoOn}});
    TaskScript declining = answering({{FakePacket{1, {0}}}});
    TaskScript silent = answering({}, TaskScript::After::Silent);
    // The scripted go-on must not turn a refused write into a success.
    TaskScript refusing = answering({{kGoOn}});
    refusing.refusesWrites = true;
    struct Case {
        const char* name;
        std::map<std::string, TaskScript> tasks;
        bool expected;
        size_t writes;
    };
    const std::vector<Case> cases = {
        {"confirmed", {{"SetKey", confirming}}, true, 1},
        {"declined", {{"SetKey", declining}}, false, 1},
        {"silent past the bound", {{"SetKey", silent}}, false, 1},
        {"refused", {{"SetKey", refusing}}, false, 1},
        {"no key task", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->nodes = {{kNode, FakeNode{{}, c.tasks}}};
        fake->clearLog();
        EXPECT_EQ(updater().setEncryptionKey(kNode, key), c.expected);
        const auto writes = fake->logged("write ");
        ASSERT_EQ(writes.size(), c.writes);
        // Without a key task nothing is started, so there is no write to index and no connection
        // to release.
        if (c.writes != 0) {
            // The key goes out whole, in a single packet of type 0.
            EXPECT_EQ(writes[0], "write SetKey 0 32 " + std::string(32, 'k'));
            EXPECT_EQ(fake->logged("release SetKey").size(), 1u);
        }
    }
}
