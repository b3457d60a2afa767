// The simulated tracking device, driven byte by byte with no host code but the parser: golden
// exchanges from the protocol's tables, its own framing, its USB side, and every fault mode as
// it shows on the wire.

#include "support/HangGuard.h"
#include "support/RawHost.h"
#include "usb/Simulator/DeviceLink.h"
#include "usb/Simulator/SimulatedNode.h"
#include "usb/Simulator/SimulatorUsbManager.h"
#include "usb/UsbManager.h"
#include "usb/UsbSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <tuple>

using namespace OndrixUsbLibrary;
using namespace OndrixUsbLibrary::Simulator;
using namespace Ondrix::DeviceNetwork::Testing;
using namespace std::chrono_literals;
using Ondrix::DeviceNetwork::PropertyManagerTaskId;
using Ondrix::DeviceNetwork::StopTaskId;
namespace DN = Ondrix::DeviceNetwork;

namespace {

// Address of the node that oneNode() builds. It is the first byte of that node's packets in the
// golden bytes below; tests that add a child give it address 4.
constexpr uint8_t kAddress = 3;
// The id the host hands to a node in its ConnectRequest. The node keeps it and gives it back as
// session id in its ConnectResponse. Its eight bytes all differ, so a mix-up of byte order between
// the request and the stored value would show.
constexpr uint64_t kUid = 0x1122334455667788ull;
// Must stay out of the task lists the nodes are built with: launching it is how a test gets the
// status 3 (Fail) for a task the node does not have.
const TaskId kUnknownTask = TaskId::parse("00000000-1111-2222-3333-444444444444");

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Joins the parts in the order given, with nothing between them; an empty part adds nothing. The
// parts can be written as plain brace lists, which is how the golden replies mix two-byte headers
// with encoded fields.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes keyBytes(const std::string& key) {
    return keyField(key);
}

// The order of tasks and properties here is part of what the tests expect: SupportedTask packets
// come in the order of the tasks, key requests count through the properties from 0, and "big" is
// read back as properties()[1]. Three properties also make index 3 the first one past the end.
// Headers stay uncompressed, so a golden packet has its full two-byte header even when the address
// repeats.
DeviceConfig oneNode(NodeFaults faults = {}) {
    DeviceConfig config;
    config.vendorId = 0x1234;
    config.compressHeaders = false;
    config.interfaces = bulkPairInterface(512);
    NodeConfig node;
    node.address = kAddress;
    node.tasks = {PropertyManagerTaskId, EchoTaskId};
    Bytes big(300);
    // A pattern that tells the 128-byte parts of the value apart. Part 0 starts with 1; part 1
    // starts at i = 128 with 897 mod 256 = 129. Part 2 starts at i = 256 with 1793 mod 256 = 1
    // again, and differs from part 0 by ending after 44 bytes.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7 + 1);
    node.properties = {{"sys/HardwareName", text("Sim")}, {"big", big}, {"flag.b", Bytes{0}}};
    node.faults = faults;
    config.nodes = {node};
    return config;
}

// Turns the id of a task's stream block into the packet kind that carries its data: the data kinds
// follow one another from kFirstDataKind. The sum is cut to one byte, so an id must be small
// enough to stay below 256.
uint8_t dataKind(uint8_t id) {
    return static_cast<uint8_t>(DN::kFirstDataKind + id);
}

// A host written by hand: start of stream, the handshake, task launches.
class SimulatorTest : public ::testing::Test {
protected:
    // Keeps path and device in the fixture, where sync() and the tests find them. A second call
    // replaces both and leaves the first device attached, so with several devices the helpers
    // speak of the one opened last. The host is returned to the test and uses the fixture's
    // manager, which outlives it.
    std::unique_ptr<RawHost> openHost(const DeviceConfig& config) {
        path = manager.attach(config);
        device = manager.device(path);
        return std::make_unique<RawHost>(manager, path);
    }

    // Waits until the device has carried out all it was asked and the host has read every
    // transfer the device sent.
    void sync(RawHost& host) {
        // The order matters. Once the device has settled, the number of transfers it has recorded
        // stands still, and the host can be measured against it; asked the other way round, the
        // device could send more after the comparison. This is also what lets a test claim that
        // nothing came. An ASSERT here leaves this helper and not the calling test.
        device->settle();
        ASSERT_TRUE(host.waitFor([&](const RawHost& h) {
            return h.transfers().size() >= device->recorder().snapshot().deviceTransfers.size();
        }));
    }

    // ZLT, then a ConnectRequest; waits for the ConnectResponse and the SupportedTask packets it
    // promises: they can come in a later transfer, and a test that counts what follows the
    // connection must not see them.
    void connect(RawHost& host, uint8_t address = kAddress, uint64_t uid = kUid) {
        // The empty write starts the host's stream. Without it the device drops the request that
        // follows and no response would come.
        host.write({});
        // Taken before the request goes out, so that a response to an earlier request is not
        // mistaken for this one and a quick answer is not missed.
        const std::size_t before = host.packets().size();
        host.writePacket(address, DN::kindByte(DN::PacketKind::ConnectRequest), uint64Bytes(uid));
        ASSERT_TRUE(host.waitFor([&](const RawHost& h) {
            const auto packets = h.packetsFrom(before);
            const auto response = std::find_if(packets.begin(), packets.end(), [&](const DevicePacket& p) {
                return p.address == address && p.kind == DN::kindByte(DN::PacketKind::ConnectResponse);
            });
            if (response == packets.end())
                return false;
            // The count of promised tasks sits behind the session id (8 bytes) and the parent (8
            // bytes), so it takes up bytes 16 to 19 and needs a payload of at least 20. A shorter
            // one ends the wait here instead of being read past its end.
            if (response->payload.size() < 20)
                return true; // the test's own checks say what is wrong with it
            // Counts from the response onwards, so tasks listed for an earlier connection do not
            // help to reach the number. With 0 promised tasks the wait is over at once.
            const auto supported = std::count_if(response, packets.end(), [&](const DevicePacket& p) {
                return p.address == address && p.kind == DN::kindByte(DN::PacketKind::SupportedTask);
            });
            return std::size_t(supported) >= DN::readUint32(response->payload.data() + 16);
        }));
        // A node may send more than it promised: with the repeated SupportedTask the wait above is
        // content with 2 of the 3 packets. This picks up the rest before the test starts counting.
        sync(host);
    }

    // Created; the device's answer; then the host's echo of its write list (bit 31 alone) and
    // Run. Answers the status the device gave (Run or Fail).
    uint8_t launch(RawHost& host, const TaskId& task, uint8_t address = kAddress) {
        // The mark keeps the write list and the status of an earlier launch out of this one.
        const std::size_t before = host.packets().size();
        host.writePacket(address, DN::kindByte(DN::PacketKind::StatusTask), statusPayload(task, 0));
        // Stays 0xFF when neither Run nor Fail arrives in time. The value then differs from the
        // statuses the tests compare with, and the function returns without answering the device.
        uint8_t answer = 0xFF;
        std::vector<DN::StreamBlock> writeList;
        EXPECT_TRUE(host.waitFor([&](const RawHost& h) {
            // The condition is tried again as packets arrive, and each try walks through all
            // packets since the mark. Without clearing, a block seen in two tries would be echoed
            // twice.
            writeList.clear();
            for (const auto& p : h.packetsFrom(before)) {
                // The device announces the task's stream blocks as Broadcast packets ahead of its
                // status. Blocks the host writes are kept in the order they came, because the echo
                // has to follow the same order.
                if (p.kind == DN::kindByte(DN::PacketKind::Broadcast)) {
                    const auto block = DN::StreamBlock::fromBytes(p.payload.data());
                    if (block.hostWrites())
                        writeList.push_back(block);
                }
                // A StatusTask payload is the 16-byte task id followed by the status, hence index
                // 16. Other statuses are passed over: a node with the statusTask4 fault sends 4
                // and then 1, and the answer is the 1.
                if (p.kind == DN::kindByte(DN::PacketKind::StatusTask) &&
                    (p.payload[16] == 1 || p.payload[16] == 3)) {
                    answer = p.payload[16];
                    return true;
                }
            }
            return false;
        }));
        // After a Fail, or no answer at all, there is nothing to confirm, so neither the echo nor
        // Run is sent. The device's launch record then keeps run at false.
        if (answer != 1)
            return answer;
        for (const auto& block : writeList) {
            // Six bytes: id, size and four bytes of flags. Id and size go back as they came, and
            // of the flags just the state flag survives, so a block with other bits set is echoed
            // without them.
            Bytes echoed(6);
            DN::StreamBlock{block.id, block.size, block.flags & DN::StreamBlock::kStateFlag}.toBytes(
                echoed.data());
            host.writePacket(address, DN::kindByte(DN::PacketKind::Broadcast), echoed);
        }
        // Run goes last, after the whole echo. The sync behind it makes sure the device has taken
        // it, so a data packet sent by the test meets a running task.
        host.writePacket(address, DN::kindByte(DN::PacketKind::StatusTask), statusPayload(task, 1));
        sync(host);
        return answer;
    }

    // Returns all packets since the mark, which can be more than were waited for. That is
    // intended: comparing the whole list, or its size, catches an unexpected extra packet. After a
    // failed wait the list can be short, so callers check the size before they index into it.
    std::vector<DevicePacket> waitForNew(RawHost& host, std::size_t from, std::size_t count) {
        EXPECT_TRUE(host.waitForPackets(from + count)) << "waited for " << count << " packets";
        sync(host);
        return host.packetsFrom(from);
    }

    // Members are destroyed in reverse order, so the fixture gives up its hold on the device
    // before the manager goes.
    SimulatorUsbManager manager;
    std::string path;
    std::shared_ptr<SimulatedDevice> device;
};

// Reduces packets to the statuses of their StatusTask packets in order of arrival. The task id is
// not looked at, so the statuses of different tasks end up in one list.
std::vector<uint8_t> statusesOf(const std::vector<DevicePacket>& packets) {
    std::vector<uint8_t> statuses;
    for (const auto& p : packets)
        if (p.kind == DN::kindByte(DN::PacketKind::StatusTask))
            statuses.push_back(p.payload[16]);
    return statuses;
}

} // namespace

TEST_F(SimulatorTest, GoldenHandshake) {
    auto host = openHost(oneNode());
    ASSERT_TRUE(host->waitForPackets(1));
    // The zero-length transfer can be seen in the list of transfers alone: it adds no byte to the
    // stream compared below.
    const auto transfers = host->transfers();
    ASSERT_FALSE(transfers.empty());
    EXPECT_TRUE(transfers.front().empty()) << "the device's stream starts with a zero-length transfer";
    // Connect: version 5.2.0, depth 0; 13 bytes after the 2-byte header.
    EXPECT_EQ(host->streamBytes(), (Bytes{kAddress, 0, 5, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Remembers where the Connect ends, so the reply can be cut out of the stream and compared
    // byte for byte with its headers.
    const std::size_t connectLength = host->streamBytes().size();
    host->write({});
    host->writePacket(kAddress, 1, uint64Bytes(kUid));
    // This packet draws no answer: the reply compared below ends with the second SupportedTask.
    // That it reached the device shows in the recorder, where it is the second packet after the
    // ConnectRequest.
    host->writePacket(kAddress, 7, {0});
    // The four are the Connect from the open, the ConnectResponse and one SupportedTask for each
    // of the two tasks.
    ASSERT_TRUE(host->waitForPackets(4));
    sync(*host);
    const Bytes stream = host->streamBytes();
    const Bytes reply(stream.begin() + static_cast<std::ptrdiff_t>(connectLength), stream.end());
    // ConnectResponse (20 bytes: session id = the NodeUid, parent all ones for a root, 2 tasks),
    // then one SupportedTask of 16 bytes per task.
    EXPECT_EQ(reply, concat({{kAddress, 2},
                             uint64Bytes(kUid),
                             uint64Bytes(~0ull),
                             uint32Bytes(2),
                             {kAddress, 5},
                             taskIdPayload(PropertyManagerTaskId),
                             {kAddress, 5},
                             taskIdPayload(EchoTaskId)}));
    EXPECT_EQ(device->nodeUid(kAddress), kUid);
    const auto log = device->recorder().snapshot();
    ASSERT_EQ(log.packets.size(), 2u);
    EXPECT_EQ(log.packets[1].kind, 7);
}

TEST_F(SimulatorTest, GoldenPropertyGetOf300Bytes) {
    auto host = openHost(oneNode());
    connect(*host);
    ASSERT_EQ(launch(*host, PropertyManagerTaskId), 1);
    const std::size_t from = host->packets().size();
    // A get is answered by a header with the key and the full size, then by the value in parts of
    // 128 bytes. 300 bytes make 128 + 128 + 44, so three parts and four packets in all.
    host->writePacket(kAddress, dataKind(2), keyBytes("big"));
    const auto reply = waitForNew(*host, from, 4);
    ASSERT_EQ(reply.size(), 4u);
    EXPECT_EQ(reply[0], (DevicePacket{kAddress, dataKind(1), concat({keyBytes("big"), uint32Bytes(300)})}));
    const Bytes value = device->properties(kAddress)[1].second;
    for (int part = 0; part < 3; ++part) {
        // A part has its full 128 bytes on the wire even when the value ends earlier. The last one
        // holds 44 bytes of the value and 84 zeros, and the size in the header tells the reader
        // where to stop.
        Bytes expected(128, 0);
        const std::size_t n = part < 2 ? 128 : 44;
        std::copy_n(value.begin() + part * 128, n, expected.begin());
        EXPECT_EQ(reply[1 + part], (DevicePacket{kAddress, dataKind(2), expected})) << "part " << part;
    }
}

TEST_F(SimulatorTest, GoldenPropertySetOf129Bytes) {
    auto host = openHost(oneNode());
    connect(*host);
    ASSERT_EQ(launch(*host, PropertyManagerTaskId), 1);
    // 129 bytes is the smallest value that needs a second part. Its last byte is 200 - 128 = 72
    // and not 0, so it can be told from the zeros that fill up that part.
    Bytes value(129);
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<uint8_t>(200 - i);
    std::size_t from = host->packets().size();
    // A set starts with key and size, and the device answers this header with a status of its own.
    // The test waits for that before it sends the first part, and again after each part.
    host->writePacket(kAddress, dataKind(3), concat({keyBytes("cfg/New"), uint32Bytes(129)}));
    EXPECT_EQ(waitForNew(*host, from, 1), (std::vector<DevicePacket>{{kAddress, dataKind(0), {0}}}));
    for (int part = 0; part < 2; ++part) {
        Bytes chunk(128, 0);
        std::copy_n(value.begin() + part * 128, part == 0 ? 128 : 1, chunk.begin());
        from = host->packets().size();
        host->writePacket(kAddress, dataKind(4), chunk);
        EXPECT_EQ(waitForNew(*host, from, 1), (std::vector<DevicePacket>{{kAddress, dataKind(0), {0}}}))
            << "status after part " << part;
    }
    // One write is recorded for the whole transfer, with the 129 bytes of the announced size and
    // without the 127 zeros of padding. The key was new, so the property stands at the end of the
    // list.
    const auto log = device->recorder().snapshot();
    ASSERT_EQ(log.propertyWrites.size(), 1u);
    EXPECT_EQ(log.propertyWrites[0].key, "cfg/New");
    EXPECT_EQ(log.propertyWrites[0].value, value);
    EXPECT_EQ(device->properties(kAddress).back().second, value);
}

TEST_F(SimulatorTest, PropertyKeysDeleteAndCommand) {
    auto host = openHost(oneNode());
    connect(*host);
    ASSERT_EQ(launch(*host, PropertyManagerTaskId), 1);
    struct Case {
        uint8_t id;
        Bytes payload;
        DevicePacket reply;
    };
    // The cases run one after another on the same device, and their order counts. The two equal
    // deletes get different answers: the first finds "flag.b" and gives 0, the second finds it
    // gone and gives 1. A key index past the end is answered with 32 zero bytes, and a get of a
    // missing key with size 0 and no parts.
    const std::vector<Case> cases{
        {1, uint32Bytes(0), {kAddress, dataKind(3), keyBytes("sys/HardwareName")}},
        {1, uint32Bytes(2), {kAddress, dataKind(3), keyBytes("flag.b")}},
        {1, uint32Bytes(3), {kAddress, dataKind(3), Bytes(32, 0)}},
        {2, keyBytes("missing"), {kAddress, dataKind(1), concat({keyBytes("missing"), uint32Bytes(0)})}},
        {5, keyBytes("flag.b"), {kAddress, dataKind(0), {0}}},
        {5, keyBytes("flag.b"), {kAddress, dataKind(0), {1}}},
    };
    for (const Case& c : cases) {
        const std::size_t from = host->packets().size();
        host->writePacket(kAddress, dataKind(c.id), c.payload);
        const auto reply = waitForNew(*host, from, 1);
        ASSERT_EQ(reply.size(), 1u);
        EXPECT_EQ(reply[0], c.reply) << "message " << int(c.id);
    }
    // There is no packet to wait for, so the proof is the sync: once the device has settled and
    // its transfers are read, the packet count must still be the same.
    const std::size_t from = host->packets().size();
    host->writePacket(kAddress, dataKind(0), {0});
    sync(*host);
    EXPECT_EQ(host->packets().size(), from) << "the command gets no answer";
    const auto log = device->recorder().snapshot();
    ASSERT_EQ(log.commands.size(), 1u);
    EXPECT_EQ(log.commands[0].value, 0);
    // A delete is recorded even when it finds nothing, so both requests for "flag.b" are here.
    ASSERT_EQ(log.deletions.size(), 2u);
    EXPECT_EQ(log.deletions[0].key, "flag.b");
}

TEST_F(SimulatorTest, UnknownTaskAndBusyNodeGetFail) {
    auto host = openHost(oneNode());
    connect(*host);
    // The refused launch leaves the node free, otherwise the Echo task behind it could not start.
    // That one keeps running, and so the third launch is refused although the node has the task.
    EXPECT_EQ(launch(*host, kUnknownTask), 3);
    EXPECT_EQ(launch(*host, EchoTaskId), 1);
    EXPECT_EQ(launch(*host, PropertyManagerTaskId), 3) << "one task at a time";
    const auto log = device->recorder().snapshot();
    ASSERT_EQ(log.launches.size(), 3u);
    EXPECT_EQ(log.launches[0].task, kUnknownTask);
    EXPECT_FALSE(log.launches[0].run);
    EXPECT_TRUE(log.launches[1].run);
}

TEST_F(SimulatorTest, LaunchRecordsTheEchoOfTheWriteList) {
    auto host = openHost(oneNode());
    connect(*host);
    ASSERT_EQ(launch(*host, EchoTaskId), 1);
    const auto log = device->recorder().snapshot();
    ASSERT_EQ(log.launches.size(), 1u);
    // The first block is 128 bytes with no flag set, the second 16 bytes with the state flag. The
    // device has to record the flags as the host echoed them, not as it announced them.
    EXPECT_EQ(log.launches[0].echoed,
              (std::vector<StreamDescriptor>{{0, 128, 0}, {1, 16, DN::StreamBlock::kStateFlag}}));
    EXPECT_TRUE(log.launches[0].run);
}

TEST_F(SimulatorTest, EchoTaskAndStop) {
    auto host = openHost(oneNode());
    connect(*host);
    ASSERT_EQ(launch(*host, EchoTaskId), 1);
    std::size_t from = host->packets().size();
    host->writePacket(kAddress, dataKind(0), Bytes(128, 0x5A));
    EXPECT_EQ(waitForNew(*host, from, 1),
              (std::vector<DevicePacket>{{kAddress, dataKind(0), Bytes(128, 0x5A)}}));

    from = host->packets().size();
    // Stopping is a launch too: the host sends status 0 for the stop task. The device ends the
    // running task first and then takes the stop task through Run and Finished, which makes three
    // packets.
    host->writePacket(kAddress, 4, statusPayload(StopTaskId, 0));
    const auto stop = waitForNew(*host, from, 3);
    ASSERT_EQ(stop.size(), 3u);
    EXPECT_EQ(stop[0].payload, statusPayload(EchoTaskId, 2)) << "Finished for the running task first";
    EXPECT_EQ(stop[1].payload, statusPayload(StopTaskId, 1));
    EXPECT_EQ(stop[2].payload, statusPayload(StopTaskId, 2));

    from = host->packets().size();
    // Ending a task on an idle node must send nothing. The launch after it shows that the stop
    // really freed the node, and the second endTask that the same call does report Finished while
    // a task runs.
    device->endTask(kAddress);
    sync(*host);
    EXPECT_EQ(host->packets().size(), from) << "no task runs any more";
    ASSERT_EQ(launch(*host, EchoTaskId), 1);
    from = host->packets().size();
    device->endTask(kAddress);
    EXPECT_EQ(waitForNew(*host, from, 1),
              (std::vector<DevicePacket>{{kAddress, 4, statusPayload(EchoTaskId, 2)}}));
}

TEST_F(SimulatorTest, HostBytesBeforeTheHostsZeroLengthTransferAreDropped) {
    auto host = openHost(oneNode());
    ASSERT_TRUE(host->waitForPackets(1));
    // Sent without the empty write that starts the host's stream. The device must neither answer
    // nor record it, and must not catch up on it later: after the proper connect the recorder
    // holds one packet.
    host->writePacket(kAddress, 1, uint64Bytes(kUid));
    sync(*host);
    EXPECT_EQ(host->packets().size(), 1u);
    EXPECT_TRUE(device->recorder().snapshot().packets.empty());
    connect(*host);
    EXPECT_EQ(device->recorder().snapshot().packets.size(), 1u);
}

TEST_F(SimulatorTest, ChildrenFirstAndParentsAsFarAsKnown) {
    DeviceConfig config = oneNode();
    NodeConfig child = config.nodes[0];
    child.address = 4;
    child.parent = kAddress;
    child.depth = 1;
    // Puts the child ahead of its parent. It connects first, at a moment when the host has not yet
    // given the parent an id.
    config.nodes.insert(config.nodes.begin(), child);
    auto host = openHost(config);
    ASSERT_TRUE(host->waitForPackets(2));
    EXPECT_EQ(host->packets()[0].address, 4) << "Connect in the configured order";
    connect(*host, 4, 77);
    auto responseOf = [&](uint8_t address) {
        for (const auto& p : host->packets())
            if (p.kind == 2 && p.address == address)
                return DN::readUint64(p.payload.data() + 8);
        // A value no response here carries, so a missing response is not confused with the parent
        // 0 that the test looks for. It is spelled as uint64_t because all returns of the lambda
        // must have the same type.
        return uint64_t{12345};
    };
    EXPECT_EQ(responseOf(4), 0u) << "a parent the host has not named yet is 0";
    connect(*host, kAddress, 88);
    const std::size_t from = host->packets().size();
    // The same request as before for node 4, but the parent has received 88 by now. The node must
    // look its parent up again for the new response and not repeat the 0. The three packets are
    // the response and its two SupportedTask packets.
    host->writePacket(4, 1, uint64Bytes(77));
    waitForNew(*host, from, 3);
    uint64_t lastParent = 0;
    for (const auto& p : host->packetsFrom(from))
        if (p.kind == 2)
            lastParent = DN::readUint64(p.payload.data() + 8);
    EXPECT_EQ(lastParent, 88u);
}

TEST_F(SimulatorTest, DisconnectAndReconnectOnRequest) {
    auto host = openHost(oneNode());
    connect(*host);
    const std::size_t from = host->packets().size();
    // Both packets come without a request from the host. They are queued in the order of the
    // calls: first the disconnect, which has no payload, then a new Connect.
    device->disconnectNode(kAddress);
    device->connectNode(kAddress);
    const auto packets = waitForNew(*host, from, 2);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0], (DevicePacket{kAddress, 3, {}}));
    EXPECT_EQ(packets[1].kind, 0);
}

TEST_F(SimulatorTest, DeviceFramingRoundTripsSplitAtEveryPosition) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        std::mt19937 random(seed);
        auto uniform = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        DeviceLinkWriter writer(true);
        std::vector<std::tuple<uint8_t, uint8_t, Bytes>> sent;
        // What the reader must know to cut the stream: a data packet carries no length, so its
        // size comes from the last Broadcast for that id at that address. The map mirrors this, so
        // that data is written for announced blocks alone.
        std::map<uint8_t, std::map<uint8_t, uint8_t>> sizes;
        for (int i = 0; i < 30; ++i) {
            const auto address = static_cast<uint8_t>(uniform(0, 2) * 40);
            Bytes payload;
            uint8_t kind;
            // An address without blocks has to start with a Broadcast. After that about one packet
            // in four announces a block, which may give an id already in use a new size, valid for
            // the data that follows. Size 0 is possible and makes a data packet that is just its
            // header.
            if (sizes[address].empty() || uniform(0, 3) == 0) {
                kind = Wire::Broadcast;
                const auto id = static_cast<uint8_t>(uniform(0, 29));
                const auto size = static_cast<uint8_t>(uniform(0, 255));
                payload = {id, size, 0, 0, 0, static_cast<uint8_t>(uniform(0, 1) ? 0x80 : 0)};
                sizes[address][id] = size;
            } else {
                auto it = sizes[address].begin();
                std::advance(it, uniform(0, static_cast<int>(sizes[address].size()) - 1));
                kind = static_cast<uint8_t>(Wire::FirstData + it->first);
                payload.resize(it->second);
                for (auto& b : payload)
                    b = static_cast<uint8_t>(uniform(0, 255));
            }
            writer.write(address, kind, payload);
            sent.emplace_back(address, kind, payload);
        }
        const Bytes stream = writer.take();
        std::size_t compressedSize = 0;
        // Header bytes are 2 for the first packet and for a change of address, and 1 when the
        // address is that of the packet before. Packets for 40, 40 and 0 would have 2 + 1 + 2 = 5.
        for (std::size_t i = 0; i < sent.size(); ++i)
            compressedSize += std::get<2>(sent[i]).size() +
                              (i > 0 && std::get<0>(sent[i]) == std::get<0>(sent[i - 1]) ? 1 : 2);
        EXPECT_EQ(stream.size(), compressedSize) << "a repeated address gets a compressed header";
        // Both ends are included, so each of the two feeds is also tried with no bytes. A reader
        // keeps a half-read packet and the announced sizes between feeds, which is why each cut
        // gets a new one.
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            DeviceLinkReader reader;
            std::vector<std::tuple<uint8_t, uint8_t, Bytes>> got;
            auto collect = [&](uint8_t a, uint8_t k, const Bytes& p) { got.emplace_back(a, k, p); };
            reader.feed(stream.data(), cut, collect);
            reader.feed(stream.data() + cut, stream.size() - cut, collect);
            ASSERT_EQ(got, sent) << "seed " << seed << " cut " << cut;
        }
    }
}

TEST_F(SimulatorTest, SplitAndCompressedOutputReadsBackThroughTheHostParser) {
    DeviceConfig config = oneNode();
    config.compressHeaders = true;
    config.splitTransfers = true;
    config.seed = 99;
    auto host = openHost(config);
    connect(*host);
    ASSERT_EQ(launch(*host, EchoTaskId), 1);
    std::mt19937 random(5);
    std::vector<DevicePacket> expected;
    // The packets go out without waiting for the echoes in between, so the device has many replies
    // to put into its stream. They must come back complete and in order, however that stream was
    // cut into transfers.
    const std::size_t from = host->packets().size();
    for (int i = 0; i < 200; ++i) {
        Bytes payload(128);
        for (auto& b : payload)
            b = static_cast<uint8_t>(random());
        host->writePacket(kAddress, dataKind(0), payload);
        expected.push_back({kAddress, dataKind(0), payload});
    }
    EXPECT_EQ(waitForNew(*host, from, expected.size()), expected);
    std::set<std::size_t> lengths;
    for (const Bytes& transfer : host->transfers())
        lengths.insert(transfer.size());
    // Cutting at fixed places would give a handful of lengths. With the seed fixed in the
    // configuration, a failure can be repeated.
    EXPECT_GT(lengths.size(), 20u) << "transfers are cut at seeded random positions";
    EXPECT_FALSE(host->readFailure());
}

TEST_F(SimulatorTest, AttachDetachAttachNotifyOnceEachOnTheManagersThread) {
    // The callback comes on the manager's thread while the test waits on its own, so the list is
    // guarded by the mutex. The waits use at least n, because a notification may already have
    // arrived before the test asks.
    struct Observer : IUsbObserver {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::thread::id> threads;
        void devicesChanged() override {
            std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(std::this_thread::get_id());
            changed.notify_all();
        }
        bool waitFor(std::size_t n) {
            std::unique_lock<std::mutex> lock(mutex);
            return changed.wait_for(lock, TestSupport::kHangGuard, [&] { return threads.size() >= n; });
        }
    } observer;
    manager.addObserver(&observer);
    const std::string first = manager.attach(oneNode());
    ASSERT_TRUE(observer.waitFor(1));
    EXPECT_EQ(manager.getDevices(0x1234, 0), std::vector<std::string>{first});
    manager.detach(first);
    ASSERT_TRUE(observer.waitFor(2));
    EXPECT_TRUE(manager.getDevices(0x1234, 0).empty());
    const std::string second = manager.attach(oneNode());
    ASSERT_TRUE(observer.waitFor(3));
    EXPECT_NE(first, second);
    const std::string third = manager.reattach(second);
    // The counts add up over the whole test: one each for attach, detach and attach, then two for
    // the reattach, which makes 5.
    ASSERT_TRUE(observer.waitFor(5)) << "a re-enumeration is a removal and an arrival";
    EXPECT_EQ(manager.getDevices(0x1234, 0), std::vector<std::string>{third});
    // The observer is a local of this test and the manager belongs to the fixture, which lives
    // longer. It has to be taken out before it goes out of scope.
    manager.removeObserver(&observer);
    std::lock_guard<std::mutex> lock(observer.mutex);
    EXPECT_EQ(observer.threads.size(), 5u);
    for (const auto& id : observer.threads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, observer.threads.front()) << "all on the manager's one notification thread";
    }
}

TEST_F(SimulatorTest, ReadsCompleteInOrderAndDetachFailsThem) {
    path = manager.attach(oneNode());
    device = manager.device(path);
    UsbDevice usb(manager, path);
    std::array<std::array<uint8_t, 512>, 3> buffers{};
    // Three reads are queued at once, each with its own buffer that must stay valid until the read
    // ends. The device has two transfers to give, the empty one and the Connect of 2 + 13 = 15
    // bytes, so the third read stays open.
    std::vector<std::shared_ptr<IAsyncResult>> reads;
    for (auto& buffer : buffers)
        reads.push_back(usb.readAsync(0x11, buffer.data(), 512));
    EXPECT_EQ(reads[0]->wait(), 0u) << "the zero-length transfer first";
    EXPECT_EQ(reads[1]->wait(), 15u) << "then the Connect";
    // The first buffer is free again, since its read has completed. Now two reads are open, and
    // the detach has to end both with an exception instead of leaving their waiters hanging.
    // Writing through the open device and opening the path again must fail as well.
    auto pending = usb.readAsync(0x11, buffers[0].data(), 512);
    manager.detach(path);
    EXPECT_THROW(reads[2]->wait(), std::runtime_error);
    EXPECT_THROW(pending->wait(), std::runtime_error);
    EXPECT_THROW(usb.write(0x10, buffers[0].data(), 0), std::runtime_error);
    EXPECT_THROW(UsbDevice(manager, path), std::runtime_error);
}

TEST_F(SimulatorTest, InterfaceTables) {
    DeviceConfig config = oneNode();
    config.interfaces = bulkPairInterface(64);
    auto host = openHost(config);
    connect(*host);
    for (const Bytes& transfer : host->transfers())
        EXPECT_LE(transfer.size(), 64u);
    EXPECT_EQ(host->device().interfaces().front().bulkIn.front().maxPacketSize, 64);

    DeviceConfig odd = oneNode();
    odd.interfaces = bulkPairInterface(512);
    // The copy is made before the first interface is changed, so the second one keeps its plain
    // pair. The first then has two bulk-in endpoints and no bulk-out, and the manager must report
    // it just as configured.
    odd.interfaces.push_back(odd.interfaces.front());
    odd.interfaces.front().bulkIn.push_back(odd.interfaces.front().bulkIn.front());
    odd.interfaces.front().bulkOut.clear();
    const std::string oddPath = manager.attach(odd);
    UsbDevice usb(manager, oddPath);
    ASSERT_EQ(usb.interfaces().size(), 2u);
    EXPECT_EQ(usb.interfaces()[0].bulkIn.size(), 2u);
    EXPECT_TRUE(usb.interfaces()[0].bulkOut.empty());
}

// ---- Fault modes, each as it shows on the wire.

TEST_F(SimulatorTest, FaultBytesBeforeSync) {
    DeviceConfig config = oneNode();
    config.faults.bytesBeforeSync = true;
    auto host = openHost(config);
    // The wait is for the real Connect. The host's parser starts at the zero-length transfer, so
    // the early bytes from address 99 appear among the transfers but not among the packets.
    ASSERT_TRUE(host->waitForPackets(1));
    const auto transfers = host->transfers();
    ASSERT_GE(transfers.size(), 3u);
    EXPECT_EQ(transfers[0], (Bytes{99, 0, 5, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "a whole Connect, early";
    EXPECT_TRUE(transfers[1].empty());
    EXPECT_EQ(host->packets()[0].address, kAddress) << "nothing of it after the start of stream";
}

TEST_F(SimulatorTest, FaultSilentDevice) {
    DeviceConfig config = oneNode();
    config.faults.silent = true;
    auto host = openHost(config);
    // With a silent device this compares zero with zero and returns at once. It shows that the
    // device settles even though it sends nothing, and the second sync does the same after the
    // requests.
    sync(*host);
    host->write({});
    host->writePacket(kAddress, 1, uint64Bytes(kUid));
    sync(*host);
    EXPECT_TRUE(host->transfers().empty());
    EXPECT_TRUE(device->recorder().snapshot().deviceTransfers.empty());
}

TEST_F(SimulatorTest, FaultsOfTheTaskLaunch) {
    struct Case {
        const char* what;
        NodeFaults faults;
        std::vector<uint8_t> statuses;
    };
    NodeFaults none, silent, fail, four;
    silent.noAnswerToCreated = true;
    fail.failCreated = true;
    four.statusTask4 = true;
    for (const Case& c : {Case{"normal", none, {1}}, Case{"no answer to Created", silent, {}},
                          Case{"Fail", fail, {3}}, Case{"StatusTask 4 before Run", four, {4, 1}}}) {
        auto host = openHost(oneNode(c.faults));
        connect(*host);
        const std::size_t from = host->packets().size();
        // The status is sent by hand because launch() waits for Run or Fail, and a node that gives
        // no answer would make it wait until its guard time ran out.
        host->writePacket(kAddress, 4, statusPayload(EchoTaskId, 0));
        if (!c.statuses.empty()) {
            ASSERT_TRUE(host->waitFor([&](const RawHost& h) {
                return statusesOf(h.packetsFrom(from)).size() >= c.statuses.size();
            }));
        }
        // Needed after the wait as well: the wait stops at the expected number of statuses, and
        // the sync lets a surplus one arrive before the lists are compared.
        sync(*host);
        EXPECT_EQ(statusesOf(host->packetsFrom(from)), c.statuses) << c.what;
    }
}

TEST_F(SimulatorTest, FaultRunForTheStopBeforeFinished) {
    NodeFaults faults;
    faults.runStopBeforeFinished = true;
    auto host = openHost(oneNode(faults));
    connect(*host);
    ASSERT_EQ(launch(*host, EchoTaskId), 1);
    const std::size_t from = host->packets().size();
    host->writePacket(kAddress, 4, statusPayload(StopTaskId, 0));
    // The same three packets as in the fault-free stop, but with the stop task's Run moved ahead
    // of the Finished of the running task.
    const auto stop = waitForNew(*host, from, 3);
    ASSERT_EQ(stop.size(), 3u);
    EXPECT_EQ(stop[0].payload, statusPayload(StopTaskId, 1));
    EXPECT_EQ(stop[1].payload, statusPayload(EchoTaskId, 2));
    EXPECT_EQ(stop[2].payload, statusPayload(StopTaskId, 2));
}

TEST_F(SimulatorTest, FaultsOfTheNodeHandshake) {
    struct Case {
        const char* what;
        NodeFaults faults;
        InteropVersion version;
        uint32_t promised;
        std::vector<TaskId> supported;
        Bytes connect;
    };
    NodeFaults none, zero, repeated;
    zero.zeroPromisedTasks = true;
    repeated.repeatedSupportedTask = true;
    // An empty connect list means that the Connect is not compared. Where it is given, its 13
    // bytes are three numbers of four bytes, lowest byte first, and the depth: 4.9.0 is 4 0 0 0, 9
    // 0 0 0, 0 0 0 0 and 0. An unusual version must not change the rest of the handshake.
    const std::vector<Case> cases{
        {"0 promised tasks", zero, {5, 2, 0}, 0, {}, {}},
        {"a repeated SupportedTask",
         repeated,
         {5, 2, 0},
         2,
         {PropertyManagerTaskId, PropertyManagerTaskId, EchoTaskId},
         {}},
        {"Connect of 4.9",
         none,
         {4, 9, 0},
         2,
         {PropertyManagerTaskId, EchoTaskId},
         {4, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Connect of 6.0",
         none,
         {6, 0, 0},
         2,
         {PropertyManagerTaskId, EchoTaskId},
         {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        DeviceConfig config = oneNode(c.faults);
        config.nodes[0].version = c.version;
        auto host = openHost(config);
        ASSERT_TRUE(host->waitForPackets(1));
        if (!c.connect.empty()) {
            EXPECT_EQ(host->packets()[0].payload, c.connect) << c.what;
        }
        connect(*host);
        std::vector<TaskId> supported;
        // Stands for no response seen. It has to differ from 0, which is the expected count of the
        // first case.
        uint32_t promised = 99;
        for (const auto& p : host->packets()) {
            if (p.kind == 2)
                promised = DN::readUint32(p.payload.data() + 16);
            if (p.kind == 5) {
                TaskId task;
                std::memcpy(&task, p.payload.data(), 16);
                supported.push_back(task);
            }
        }
        EXPECT_EQ(promised, c.promised) << c.what;
        EXPECT_EQ(supported, c.supported) << c.what;
    }
}

TEST_F(SimulatorTest, FaultParentCycleOnReconnect) {
    DeviceConfig config = oneNode();
    NodeConfig child = config.nodes[0];
    child.address = 4;
    child.parent = kAddress;
    config.nodes.push_back(child);
    // Takes effect when the node connects again, so the first handshake still shows an ordinary
    // tree. Node 4 already has node 3 as parent, and the new parent of node 3 closes the circle.
    config.nodes[0].faults.parentAfterReconnect = 4;
    auto host = openHost(config);
    // Both nodes get their ids before the reconnect, because a response names the parent by the id
    // the host gave it. The ids 10 and 20 tell which node the later answer means.
    connect(*host, kAddress, 10);
    connect(*host, 4, 20);
    device->disconnectNode(kAddress);
    device->connectNode(kAddress);
    sync(*host);
    const std::size_t from = host->packets().size();
    host->writePacket(kAddress, DN::kindByte(DN::PacketKind::ConnectRequest), uint64Bytes(10));
    // The node's own announcement after the reconnect may still arrive first: look for the answer.
    const auto isResponse = [](const DevicePacket& p) {
        return p.kind == DN::kindByte(DN::PacketKind::ConnectResponse);
    };
    ASSERT_TRUE(host->waitFor([&](const RawHost& h) {
        const auto packets = h.packetsFrom(from);
        return std::any_of(packets.begin(), packets.end(), isResponse);
    }));
    const auto packets = host->packetsFrom(from);
    const auto response = std::find_if(packets.begin(), packets.end(), isResponse);
    // The parent takes up bytes 8 to 15 of the response, so 16 bytes must be there before it is
    // read.
    ASSERT_GE(response->payload.size(), 16u);
    EXPECT_EQ(DN::readUint64(response->payload.data() + 8), 20u)
        << "the root now names its own child as parent";
}

TEST_F(SimulatorTest, FaultsOfThePropertyReplies) {
    struct Case {
        const char* what;
        NodeFaults faults;
        uint8_t message;
        Bytes payload;
        std::vector<DevicePacket> reply;
    };
    NodeFaults duplicate, wrongSize, huge, type4, silent, refused, endOnGet;
    refused.refuseSets = true;
    endOnGet.endTaskOnGet = true;
    duplicate.duplicateStatus = true;
    wrongSize.wrongSizeStatus = true;
    huge.hugePropertyHeader = true;
    type4.extraType4Packet = true;
    silent.silentTasks = true;
    // Most cases delete "flag.b", whose ordinary reply is a single status 0. What a fault adds,
    // changes or leaves out then stands alone in the reply.
    const Bytes deleteKey = keyBytes("flag.b");
    // Each reply is the complete list of packets expected. The huge size is a header without any
    // value behind it, and the get that ends the task brings no header at all, just the Finished
    // of the property task.
    const std::vector<Case> cases{
        {"a duplicated status",
         duplicate,
         5,
         deleteKey,
         {{kAddress, dataKind(0), {0}}, {kAddress, dataKind(0), {0}}}},
        {"a status of the wrong size", wrongSize, 5, deleteKey, {{kAddress, dataKind(0), {0, 0}}}},
        {"a header announcing a huge size",
         huge,
         2,
         keyBytes("big"),
         {{kAddress, dataKind(1), concat({keyBytes("big"), uint32Bytes(0xFFFFFFF0u)})}}},
        {"a type-4 packet before the reply",
         type4,
         5,
         deleteKey,
         {{kAddress, dataKind(4), Bytes(8, 0x44)}, {kAddress, dataKind(0), {0}}}},
        {"silence", silent, 5, deleteKey, {}},
        {"a refused set",
         refused,
         3,
         concat({keyBytes("cfg"), uint32Bytes(1)}),
         {{kAddress, dataKind(0), {1}}}},
        {"a get that ends the task",
         endOnGet,
         2,
         keyBytes("big"),
         {{kAddress, 4, statusPayload(PropertyManagerTaskId, 2)}}},
    };
    // A new device for each case, since a delete or an ended task would change what the next case
    // finds.
    for (const Case& c : cases) {
        auto host = openHost(oneNode(c.faults));
        connect(*host);
        ASSERT_EQ(launch(*host, PropertyManagerTaskId), 1) << c.what;
        const std::size_t from = host->packets().size();
        host->writePacket(kAddress, dataKind(c.message), c.payload);
        if (!c.reply.empty()) {
            ASSERT_TRUE(host->waitForPackets(from + c.reply.size())) << c.what;
        }
        sync(*host);
        EXPECT_EQ(host->packetsFrom(from), c.reply) << c.what;
    }
}

TEST_F(SimulatorTest, FaultEndTaskAtAKeyIndex) {
    NodeFaults faults;
    faults.endTaskAtKeyIndex = 2;
    auto host = openHost(oneNode(faults));
    connect(*host);
    ASSERT_EQ(launch(*host, PropertyManagerTaskId), 1);
    const std::size_t from = host->packets().size();
    // All three requests go out before a reply is read. Indices 0 and 1 are answered with their
    // keys; index 2 would be "flag.b", but there the task ends and its Finished takes the place of
    // the key.
    for (uint32_t index = 0; index < 3; ++index)
        host->writePacket(kAddress, dataKind(1), uint32Bytes(index));
    const auto reply = waitForNew(*host, from, 3);
    ASSERT_EQ(reply.size(), 3u);
    EXPECT_EQ(reply[1], (DevicePacket{kAddress, dataKind(3), keyBytes("big")}));
    EXPECT_EQ(reply[2], (DevicePacket{kAddress, 4, statusPayload(PropertyManagerTaskId, 2)}));
}

TEST_F(SimulatorTest, FaultsOfTheLink) {
    for (const bool kind46 : {false, true}) {
        DeviceConfig config = oneNode();
        config.faults.unregisteredDataKind = !kind46;
        config.faults.kind46 = kind46;
        auto host = openHost(config);
        connect(*host);
        // Both faults put something on the wire whose length the parser cannot know: kind 46, or
        // data for block 29, which was not announced. The stream cannot be followed beyond that
        // point, and the host reports it as a read failure.
        ASSERT_TRUE(host->waitFor([](const RawHost& h) { return h.readFailure().has_value(); }));
        const Bytes stream = host->streamBytes();
        const Bytes expected =
            kind46 ? Bytes{kAddress, 46} : Bytes{kAddress, DN::kFirstDataKind + 29, 0x29, 0x29, 0x29, 0x29};
        ASSERT_GE(stream.size(), expected.size());
        // Compares the end of the stream, because the handshake comes before the faulty bytes. It
        // also shows that they are the last ones the host received.
        EXPECT_EQ(Bytes(stream.end() - static_cast<std::ptrdiff_t>(expected.size()), stream.end()), expected);
        EXPECT_NE(host->readFailure()->find("unreadable device bytes"), std::string::npos);
    }
}

TEST_F(SimulatorTest, FaultsOfTheUsbSide) {
    DeviceConfig config = oneNode();
    config.faults.shortWrites = true;
    auto host = openHost(config);
    EXPECT_EQ(host->write({}), 0u);
    // The packet is two header bytes and one of payload, three in all, and the device reports one
    // less. The empty write above has nothing to cut short and still gives 0.
    EXPECT_EQ(host->writePacket(kAddress, 7, {0}), 2u) << "a short write";

    // Setting faults replaces the whole set. A new struct for each step ends the fault of the step
    // before, so the short writes are over from here on.
    DeviceFaults pause;
    pause.writePause = 50ms;
    device->setDeviceFaults(pause);
    const auto start = std::chrono::steady_clock::now();
    host->write({});
    // Just a lower bound is checked, here and for the reply below: a busy machine can make the
    // wait longer, but not shorter than the configured time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms) << "a pause in taking the host's bytes";

    DeviceFaults slow;
    slow.replyDelay = 60ms;
    device->setDeviceFaults(slow);
    // The device's announcement at the open may still be on its way: it is not the reply.
    sync(*host);
    const std::size_t from = host->packets().size();
    const auto asked = std::chrono::steady_clock::now();
    host->writePacket(kAddress, 1, uint64Bytes(kUid));
    ASSERT_TRUE(host->waitForPackets(from + 1));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 60ms) << "a delay per reply";

    device->failReads();
    ASSERT_TRUE(host->waitFor([](const RawHost& h) { return h.readFailure().has_value(); }));
    EXPECT_NE(host->readFailure()->find("device stopped answering"), std::string::npos);
    // The failed reads belong to the earlier open. A second host on the same path gets a stream
    // from its beginning, with a new Connect for its parser to find.
    RawHost again(manager, path);
    EXPECT_TRUE(again.waitForPackets(1)) << "the device stays attached and a new open starts afresh";
}

// Off the bus a rebooting device belongs to its reboot: every other hold may end while it leaves
// (the manager lets go as it detaches, the network closes its session as soon as it sees the device
// gone), and the device must neither be torn down under the reboot's steps nor be lost.
TEST_F(SimulatorTest, ARebootingDeviceOutlivesEveryOtherHoldAndComesBack) {
    // Stands in for the manager, and drops the last of the other holds inside the leave itself.
    struct LettingGoHost final : DeviceHost {
        SimulatorUsbManager* manager = nullptr;
        std::string path;
        std::unique_ptr<RawHost> host;
        std::mutex mutex;
        std::condition_variable changed;
        bool othersLetGo = false;
        std::shared_ptr<SimulatedDevice> back;

        void leave(SimulatedDevice&) override {
            {
                // Holds the reboot back until the test has dropped its own reference. The flag is
                // set by the test's thread, so this must run on another one. The block ends before
                // the detach, so the manager is not called with the mutex held.
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait_for(lock, TestSupport::kHangGuard, [&] { return othersLetGo; });
            }
            // With these two lines the manager's and the host's holds end while the device is
            // still inside this call. What is left to keep it alive is the hold of the reboot
            // itself.
            manager->detach(path);
            host.reset();
        }
        void comeBack(const std::shared_ptr<SimulatedDevice>& device) override {
            std::lock_guard<std::mutex> lock(mutex);
            back = device;
            changed.notify_all();
        }
    } bus;
    DeviceConfig config = oneNode();
    config.nodes[0].tasks.push_back(Ondrix::DeviceUpdate::BootloaderSwitchTaskId);
    bus.host = openHost(config);
    bus.manager = &manager;
    bus.path = path;
    // Has to be in place before the launch, because the launched task starts the reboot and the
    // device then turns to its host for leaving and coming back.
    device->setHost(&bus);
    connect(*bus.host);
    ASSERT_EQ(launch(*bus.host, Ondrix::DeviceUpdate::BootloaderSwitchTaskId), 1);
    // Watches the device without keeping it alive, so that the test's last own hold ends with the
    // reset below. The flag may be set after that and not before, or the leave would run while the
    // test still held on.
    const std::weak_ptr<SimulatedDevice> rebooting = device;
    device.reset();
    {
        std::lock_guard<std::mutex> lock(bus.mutex);
        bus.othersLetGo = true;
        bus.changed.notify_all();
    }
    std::shared_ptr<SimulatedDevice> back;
    {
        std::unique_lock<std::mutex> lock(bus.mutex);
        ASSERT_TRUE(bus.changed.wait_for(lock, TestSupport::kHangGuard, [&] { return bus.back != nullptr; }))
            << "the device never came back";
        back = bus.back;
    }
    // The same object must come back, not a new one built from the same configuration. If it had
    // been destroyed on the way, lock() would give null here.
    EXPECT_EQ(back, rebooting.lock());
    EXPECT_EQ(back->productId(), 1);
    // Waits for the reboot's last step, which still uses the host.
    back->setHost(nullptr);
    const std::vector<std::string> timeline = back->recorder().snapshot().timeline;
    EXPECT_EQ(timeline, (std::vector<std::string>{"switch 3", "left", "attached 1"}));
    // Drops the reference stored in the bus. The local one is then the last the test holds, and it
    // goes before the bus does.
    bus.back.reset();
}

// ---- Configuration.

TEST(SimulatorConfig, DefaultDevice) {
    ::setenv("ONDRIX_USB_VENDOR_ID", "0x2a1b", 1);
    // The vendor id is read from the environment during this call, as hexadecimal with its prefix.
    // The variable belongs to the whole process, so it is removed again straight away, before a
    // check can end the test.
    const DeviceConfig config = defaultDeviceConfig();
    ::unsetenv("ONDRIX_USB_VENDOR_ID");
    EXPECT_EQ(config.vendorId, 0x2a1b);
    EXPECT_EQ(config.productId, 0);
    ASSERT_EQ(config.nodes.size(), 2u);
    EXPECT_FALSE(config.nodes[0].parent);
    EXPECT_EQ(config.nodes[1].parent, config.nodes[0].address);
    for (const NodeConfig& node : config.nodes) {
        std::set<std::string> keys;
        bool zeroByte = false;
        for (const auto& [key, value] : node.properties) {
            keys.insert(key);
            // The length check keeps the start of the comparison from going below zero, and asks
            // for at least one character in front of the ending: "x.b" counts, ".b" alone does
            // not. The value must be exactly one zero byte.
            zeroByte |= key.size() > 2 && key.compare(key.size() - 2, 2, ".b") == 0 && value == Bytes{0};
        }
        for (const char* key : {"sys/HardwareName", "sys/HardwareSerialNumber", "sys/HardwareVersion",
                                "sys/FirmwareName", "sys/FirmwareVersion", "sys/ImageVersion"})
            EXPECT_TRUE(keys.count(key)) << key;
        EXPECT_TRUE(zeroByte);
        EXPECT_EQ(node.tasks, (std::vector<TaskId>{PropertyManagerTaskId, EchoTaskId,
                                                   Ondrix::DeviceUpdate::BootloaderSwitchTaskId}));
        // A serial number a bootloader can tell in the long form of older devices.
        const auto serial = std::find_if(node.properties.begin(), node.properties.end(),
                                         [](const auto& p) { return p.first == "sys/HardwareSerialNumber"; });
        ASSERT_NE(serial, node.properties.end());
        // An empty result means that the serial number could not be brought into the long form.
        EXPECT_FALSE(longSerialForm(std::string(serial->second.begin(), serial->second.end())).empty());
    }
    EXPECT_EQ(config.bootloader.productId, 1);
    EXPECT_EQ(config.bootloader.writePacketSize, 128);
}

TEST(SimulatorConfig, ExampleFileAndSettings) {
    const std::string example =
        std::string(ONDRIX_SOURCE_DIR) + "/devicenetwork/usb/Simulator/example-simulator.json";
    const auto devices = loadSimulatorConfig(example);
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_EQ(devices[0].nodes.size(), 2u);
    EXPECT_EQ(devices[0].nodes[1].parent, 1);
    EXPECT_EQ(devices[0].nodes[0].properties.back(),
              (std::pair<std::string, Bytes>{"cfg/LedOff.b", Bytes{0}}));
    EXPECT_EQ(devices[0].nodes[0].tasks.back(), Ondrix::DeviceUpdate::BootloaderSwitchTaskId);
    EXPECT_EQ(devices[0].bootloader.productId, 1);
    EXPECT_EQ(devices[0].bootloader.writePacketSize, 128);
    // A bootloader block with every value away from its default, so that a field the parser
    // skipped would show. The product id is given as text in hexadecimal, and "0x0007" must become
    // 7.
    const auto faulty = parseSimulatorConfig(
        R"({"devices":[{"nodes":[{"address":1}],"bootloader":{"productId":"0x0007","writePacketSize":32,)"
        R"("faults":{"rejectFirmware":true,"silent":true,"unansweredEnd":true,"leaveLateMs":250,"neverBack":true}}}]})");
    const BootloaderConfig& b = faulty[0].bootloader;
    EXPECT_EQ(b.productId, 7);
    EXPECT_EQ(b.writePacketSize, 32);
    // In the file all of these stand under "faults", but the parser spreads them: neverBack and
    // the delay for leaving belong to the bootloader configuration itself, the other three to its
    // faults.
    EXPECT_TRUE(b.faults.rejectFirmware && b.faults.silent && b.faults.unansweredEnd && b.neverBack);
    EXPECT_EQ(b.leaveDelay, std::chrono::milliseconds(250));

    ::setenv("ONDRIX_SIMULATOR_CONFIG", example.c_str(), 1);
    // The file named in the variable is read while the manager is being made, so the variable can
    // go right afterwards. The second manager is made without it and has the default device, found
    // by the configured vendor id and product 0.
    auto manager = makeUsbManager("simulator");
    ::unsetenv("ONDRIX_SIMULATOR_CONFIG");
    EXPECT_EQ(manager->getDevices(std::nullopt, std::nullopt).size(), 1u);
    auto byDefault = makeUsbManager("simulator");
    EXPECT_EQ(byDefault->getDevices(usbVendorId(), 0).size(), 1u);
}

TEST(SimulatorConfig, BadConfigurationsSayWhatIsWrong) {
    struct Case {
        const char* json;
        const char* says;
    };
    // Each case pairs a faulty text with a part of the message it must cause. Most of these parts
    // name the place in the file, such as devices[0].nodes[0].address, so a user can find the
    // wrong entry in a long configuration.
    for (const Case& c : {
             Case{"{", "text"},
             Case{"{}", "\"devices\" list"},
             Case{R"({"devices":[{"nodes":[]}]})", "devices[0].nodes"},
             Case{R"({"devices":[{"nodes":[{"address":200}]}]})",
                  "devices[0].nodes[0].address: out of range"},
             Case{R"({"devices":[{"nodes":[{"address":1,"tasks":["nope"]}]}]})", "tasks[0]"},
             Case{R"({"devices":[{"nodes":[{"address":1,"version":"5.x"}]}]})", "version"},
             Case{R"({"devices":[{"nodes":[{"address":1,"properties":[{"key":"","text":"x"}]}]}]})",
                  "1 to 32 bytes"},
             Case{R"({"devices":[{"nodes":[{"address":1,"properties":[{"key":"k","hex":"0"}]}]}]})",
                  "odd number"},
             Case{R"({"devices":[{"vendorId":"12345","nodes":[{"address":1}]}]})", "vendorId"},
             Case{R"({"devices":[{"nodes":[{"address":1,"faults":{"silentTasks":1}}]}]})", "silentTasks"},
             Case{R"({"devices":[{"nodes":[{"address":1}],"bootloader":{"writePacketSize":64}}]})",
                  "bootloader.writePacketSize: neither 128 nor 32"},
         }) {
        try {
            parseSimulatorConfig(c.json);
            // Reached when the parser accepts the text. It records a failure and lets the loop go
            // on, so one run reports all cases that went wrong.
            ADD_FAILURE() << c.json << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A file that cannot be opened is an error for the caller, not a reason to fall back on the
    // default device.
    EXPECT_THROW(loadSimulatorConfig("/nonexistent/simulator.json"), std::runtime_error);
}
