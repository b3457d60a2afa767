/*
 * Plays one node of the simulated device: host packets come in through onHostPacket, and the
 * answers leave through the NodeLink. After announce, the host's connect request brings the node's
 * uid and is answered with its parent and task list. A Created status then opens a task in m_task,
 * which holds one task at a time; the node describes the task's streams and reports Run, but acts
 * on stream data only once the host has sent Run too. What happens next depends on the task's
 * kind. Properties the host writes go into m_config and so outlive the task and the link session.
 */
#include "usb/Simulator/SimulatedNode.h"

#include "usb/Simulator/DeviceLink.h"

#include <algorithm>

namespace OndrixUsbLibrary::Simulator {

using Ondrix::DeviceNetwork::PropertyManagerTaskId;
using Ondrix::DeviceNetwork::StopTaskId;
using Ondrix::DeviceUpdate::BootloaderSwitchTaskId;
using Ondrix::DeviceUpdate::FirmwareWrite128TaskId;
using Ondrix::DeviceUpdate::FirmwareWrite32TaskId;

namespace {

void put32(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void put64(Bytes& bytes, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
uint32_t get32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
uint64_t get64(const uint8_t* bytes) {
    return static_cast<uint64_t>(get32(bytes)) | static_cast<uint64_t>(get32(bytes + 4)) << 32;
}

// Six bytes: id, size, then the flags from offset 2. The host's echo is read back with the same
// layout in onHostPacket.
Bytes descriptor(uint8_t id, uint8_t size, uint32_t flags) {
    Bytes bytes{id, size};
    put32(bytes, flags);
    return bytes;
}

// The property manager's messages: device to host {status 1, header 36, part 128, key 32}, host to
// device {command 1, key index 4, get 32, set header 36, set part 128, delete 32}.
enum : uint8_t { Status = 0, Header = 1, Part = 2, Key = 3, ExtraType4 = 4 };
// Host streams count from 0 again, so an id means something only together with its direction:
// stream 1 is GetKey from the host but Header from the device.
enum : uint8_t {
    CommandMessage = 0,
    GetKey = 1,
    GetProperty = 2,
    SetHeader = 3,
    SetPart = 4,
    DeleteProperty = 5
};
constexpr std::size_t kPartSize = 128;
constexpr uint32_t kHugeSize = 0xFFFFFFF0u;

// The write task's streams: the host's firmware packets on 0, the device's go-on on 1 and its
// result on 2, one byte each.
enum : uint8_t { FirmwarePacket = 0, GoOn = 1, WriteResult = 2 };
// A value task sends on stream 0 in packets of at most this many bytes (a stream's size is a byte).
constexpr std::size_t kMaxValuePacket = 255;

using PropertyStore = std::vector<std::pair<std::string, Bytes>>;

// The iterator is good only until the store next grows or loses an entry.
PropertyStore::iterator findProperty(PropertyStore& store, const std::string& key) {
    return std::find_if(store.begin(), store.end(), [&](const auto& entry) { return entry.first == key; });
}

// A key written again keeps its place, so the node lists its keys in the order they first came.
void storeOrReplace(PropertyStore& store, const std::string& key, const Bytes& value) {
    const auto it = findProperty(store, key);
    if (it == store.end())
        store.emplace_back(key, value);
    else
        it->second = value;
}

void recordSet(Recorder& recorder, uint8_t address, const std::string& key, const Bytes& value) {
    recorder.record([&](Recorder::Log& log) {
        log.propertyWrites.push_back({address, key, value});
        log.timeline.push_back("property " + std::to_string(address) + " " + key);
    });
}

// A missing property reads the same as an empty one, so a name and version that are both missing
// still join to "_" in bootloaderNode.
std::string propertyText(const NodeConfig& node, const std::string& key) {
    for (const auto& [name, value] : node.properties)
        if (name == key)
            return std::string(value.begin(), value.end());
    return {};
}

} // namespace

// A key shorter than 32 bytes is padded with zeros and a longer one is cut. A key of exactly 32
// bytes fills the field and has no zero after it.
Bytes keyField(const std::string& key) {
    Bytes field(32, 0);
    std::copy_n(key.begin(), std::min<std::size_t>(key.size(), 32), field.begin());
    return field;
}

// Needs 32 readable bytes; the length is bounded by the field because a full-length key has no
// terminator.
std::string keyFromField(const uint8_t* field) {
    std::size_t length = 0;
    while (length < 32 && field[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(field), length);
}

// The first three fields go out low byte first and data4 as it stands, 16 bytes in all.
// taskIdFromBytes must mirror this order, or no task the host names would match.
Bytes taskIdBytes(const TaskId& task) {
    Bytes bytes;
    put32(bytes, task.data1);
    bytes.push_back(static_cast<uint8_t>(task.data2));
    bytes.push_back(static_cast<uint8_t>(task.data2 >> 8));
    bytes.push_back(static_cast<uint8_t>(task.data3));
    bytes.push_back(static_cast<uint8_t>(task.data3 >> 8));
    bytes.insert(bytes.end(), task.data4, task.data4 + 8);
    return bytes;
}

TaskId taskIdFromBytes(const uint8_t* bytes) {
    TaskId task{};
    task.data1 = get32(bytes);
    task.data2 = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    task.data3 = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    std::copy_n(bytes + 8, 8, task.data4);
    return task;
}

// Builds the node that stands in for the application while the bootloader runs. It sits at address
// 1 whatever the application's address was, and takes only the version and the identifying
// property texts from the application; the fields not set here keep NodeConfig's defaults. A
// firmware name "A" with version "1.2" is reported as "A_1.2".
NodeConfig bootloaderNode(const NodeConfig& application, const BootloaderConfig& bootloader) {
    using namespace Ondrix::DeviceUpdate;
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    NodeConfig node;
    node.address = 1;
    node.version = application.version;
    // Only a packet size of 32 selects the 32-byte write task; any other value gives the 128-byte
    // one.
    node.tasks = {bootloader.writePacketSize == 32 ? FirmwareWrite32TaskId : FirmwareWrite128TaskId,
                  Mdn5SerialTaskId, Mdn5HardwareTaskId, Mdn5FirmwareTaskId};
    // A serial number that is no hexadecimal text has no long form: the value is then empty and
    // no host can find the bootloader by it.
    node.taskValues = {
        {Mdn5SerialTaskId, longSerialForm(propertyText(application, "sys/HardwareSerialNumber"))},
        {Mdn5HardwareTaskId, text(propertyText(application, "sys/HardwareName") + "_" +
                                  propertyText(application, "sys/HardwareVersion"))},
        {Mdn5FirmwareTaskId, text(propertyText(application, "sys/FirmwareName") + "_" +
                                  propertyText(application, "sys/FirmwareVersion"))}};
    return node;
}

SimulatedNode::SimulatedNode(NodeConfig config, NodeLink& link) : m_config(std::move(config)), m_link(link) {}

// Clears what belongs to one link session. With m_announced false, the next announce counts as a
// first connection, not a reconnection. m_config is left alone, so stored properties carry over.
void SimulatedNode::restartLink() {
    m_uid.reset();
    m_reconnected = false;
    m_announced = false;
    m_task.reset();
}

void SimulatedNode::announce() {
    // Must read m_announced before the next line sets it: the first announce of a session leaves
    // m_reconnected false, a second one makes it true.
    m_reconnected = m_announced;
    m_announced = true;
    Bytes payload;
    put32(payload, m_config.version.major);
    put32(payload, m_config.version.minor);
    put32(payload, m_config.version.patch);
    payload.push_back(m_config.depth);
    // Sent straight through the link with no delay, as this is not a reply; the configured reply
    // delays apply only in send.
    m_link.send(address(), Wire::Connect, payload, std::chrono::milliseconds(0));
}

// The task is dropped without a Finished status. m_announced stays set, which is how a later
// announce knows that it is a reconnection.
void SimulatedNode::disconnect() {
    m_task.reset();
    m_link.send(address(), Wire::Disconnect, {}, std::chrono::milliseconds(0));
}

void SimulatedNode::endTask() {
    if (!m_task)
        return;
    // The id is copied first because the reset destroys the task that holds it.
    const TaskId id = m_task->id;
    m_task.reset();
    sendStatus(id, Wire::Finished);
}

// Replies wait for the node's own delay and the device's delay added together.
void SimulatedNode::send(uint8_t kind, const Bytes& payload) {
    m_link.send(address(), kind, payload, m_config.faults.replyDelay + m_link.deviceReplyDelay());
}

// The status byte follows the 16 id bytes, so it sits at index 16, where onHostPacket also looks
// for it.
void SimulatedNode::sendStatus(const TaskId& task, uint8_t status) {
    Bytes payload = taskIdBytes(task);
    payload.push_back(status);
    send(Wire::StatusTask, payload);
}

bool SimulatedNode::supports(const TaskId& task) const {
    return std::find(m_config.tasks.begin(), m_config.tasks.end(), task) != m_config.tasks.end();
}

// Relies on each payload having the size its kind calls for: 8 bytes for a connect request, 17 for
// a task status, 6 for an echoed descriptor.
void SimulatedNode::onHostPacket(uint8_t kind, const Bytes& payload) {
    switch (kind) {
    case Wire::ConnectRequest:
        onConnectRequest(payload);
        return;
    case Wire::StatusTask: {
        const TaskId task = taskIdFromBytes(payload.data());
        const uint8_t status = payload[16];
        if (status == Wire::Created) {
            // Logged before the node judges the launch, so launches it refuses or leaves
            // unanswered are in the log as well.
            m_link.recorder().record([&](Recorder::Log& log) {
                log.launches.push_back({address(), task, {}, false});
            });
            onCreated(task);
        } else if (status == Wire::Run) {
            m_link.recorder().record([&](Recorder::Log& log) {
                // The same task may have been launched several times; searching from the newest
                // entry marks the launch this Run belongs to.
                for (auto it = log.launches.rbegin(); it != log.launches.rend(); ++it) {
                    if (it->address == address() && it->task == task) {
                        it->run = true;
                        break;
                    }
                }
            });
            // Run counts once, and only for the current task. A repeated Run would otherwise start
            // onRunning's work again, such as a second switch into the bootloader.
            if (m_task && m_task->id == task && !m_task->running) {
                m_task->running = true;
                onRunning();
            }
        }
        return;
    }
    case Wire::Broadcast:
        m_link.recorder().record([&](Recorder::Log& log) {
            // A descriptor carries no task id, so the echo is credited to this node's newest
            // launch, whichever task that was.
            for (auto it = log.launches.rbegin(); it != log.launches.rend(); ++it) {
                if (it->address == address()) {
                    it->echoed.push_back({payload[0], payload[1], get32(payload.data() + 2)});
                    break;
                }
            }
        });
        return;
    default:
        // Kinds from FirstData upwards carry stream data, and the distance from FirstData is the
        // stream id. Lower kinds not handled above are ignored.
        if (kind >= Wire::FirstData)
            onTaskData(static_cast<uint8_t>(kind - Wire::FirstData), payload);
        return;
    }
}

void SimulatedNode::onConnectRequest(const Bytes& payload) {
    m_uid = get64(payload.data());
    const NodeFaults& faults = m_config.faults;
    // All ones tells the host that the node has no parent, as distinct from 0 for a parent without
    // a uid yet.
    uint64_t parent = ~0ull;
    std::optional<uint8_t> parentAddress = m_config.parent;
    // The fault takes effect only after a second announce in the same session, so the first
    // connection still shows the configured parent.
    if (m_reconnected && faults.parentAfterReconnect)
        parentAddress = faults.parentAfterReconnect;
    // A parent the host has not named yet is reported as 0: the host asks again.
    if (parentAddress)
        parent = m_link.uidOf(*parentAddress).value_or(0);
    Bytes response;
    put64(response, *m_uid);
    put64(response, parent);
    // The host learns here how many SupportedTask packets to expect. With zeroPromisedTasks the
    // count is 0, none follow, and the link is not told that the list was sent.
    put32(response, faults.zeroPromisedTasks ? 0 : static_cast<uint32_t>(m_config.tasks.size()));
    send(Wire::ConnectResponse, response);
    if (faults.zeroPromisedTasks)
        return;
    for (std::size_t i = 0; i < m_config.tasks.size(); ++i) {
        send(Wire::SupportedTask, taskIdBytes(m_config.tasks[i]));
        // The repeat is not part of the promised count: with three tasks the response says 3 and
        // four packets follow.
        if (i == 0 && faults.repeatedSupportedTask)
            send(Wire::SupportedTask, taskIdBytes(m_config.tasks[i]));
    }
    m_link.supportedTasksSent();
}

// Answers a launch with Fail, or with the task's stream descriptors followed by Run. The order of
// the checks matters: noAnswerToCreated silences even a stop, and a stop is handled before the
// busy check because it has to work while a task is open.
void SimulatedNode::onCreated(const TaskId& task) {
    const NodeFaults& faults = m_config.faults;
    if (faults.noAnswerToCreated)
        return;
    if (task == StopTaskId) {
        onStop();
        return;
    }
    // A launch while another task is open fails and leaves the open one untouched.
    if (faults.failCreated || !supports(task) || m_task) {
        sendStatus(task, Wire::Fail);
        return;
    }
    // Starts as Listed and not running. A supported task that no branch below recognises stays
    // Listed: it reports Run, and its data is ignored.
    Task running{task, TaskKind::Listed, false, std::nullopt, nullptr};
    std::vector<Bytes> deviceStreams, hostStreams;
    if (task == PropertyManagerTaskId) {
        running.kind = TaskKind::Property;
        // The fault announces two bytes for the status stream, and propertyStatus then sends two,
        // so descriptor and packets agree with each other.
        deviceStreams = {descriptor(Status, faults.wrongSizeStatus ? 2 : 1, 0), descriptor(Header, 36, 0),
                         descriptor(Part, kPartSize, 0), descriptor(Key, 32, 0)};
        if (faults.extraType4Packet)
            deviceStreams.push_back(descriptor(ExtraType4, 8, 0));
        for (const auto& [id, size] : std::vector<std::pair<uint8_t, uint8_t>>{{CommandMessage, 1},
                                                                               {GetKey, 4},
                                                                               {GetProperty, 32},
                                                                               {SetHeader, 36},
                                                                               {SetPart, 128},
                                                                               {DeleteProperty, 32}})
            hostStreams.push_back(descriptor(id, size, Wire::kHostWrites));
    } else if (task == EchoTaskId) {
        running.kind = TaskKind::Echo;
        deviceStreams = {descriptor(0, 128, 0), descriptor(1, 16, Wire::kStateStream)};
        // The host must echo bit 31 alone: the complete lists and bit 30 here are for it to drop.
        hostStreams = {descriptor(0, 128, Wire::kHostWrites | 1u << 1),
                       descriptor(1, 16, Wire::kStateStream | Wire::kHostWrites | 1u << 0)};
    } else if (task == BootloaderSwitchTaskId) {
        running.kind = TaskKind::Switch;
    } else if (task == FirmwareWrite128TaskId || task == FirmwareWrite32TaskId) {
        running.kind = TaskKind::FirmwareWrite;
        // Each launch gets a fresh write session, so a write that was stopped halfway leaves
        // nothing behind for the next.
        running.write = std::make_shared<FirmwareWriteSession>(m_link.bootloaderFaults());
        const uint8_t packetSize = task == FirmwareWrite128TaskId ? 128 : 32;
        deviceStreams = {descriptor(GoOn, 1, 0), descriptor(WriteResult, 1, 0)};
        hostStreams = {descriptor(FirmwarePacket, packetSize, Wire::kHostWrites)};
    } else if (const Bytes* value = taskValue(task)) {
        running.kind = TaskKind::Value;
        // An empty value has no stream to describe; the task still runs and finishes, without
        // sending data. Otherwise the stream's size is the value's length up to 255, and longer
        // values take several packets.
        if (!value->empty())
            deviceStreams = {
                descriptor(0, static_cast<uint8_t>(std::min(value->size(), kMaxValuePacket)), 0)};
    }
    m_task.emplace(std::move(running));
    // Streams are described before Run is reported, the device's first, so the host knows them all
    // by the time it sees the task run.
    for (const Bytes& stream : deviceStreams)
        send(Wire::Broadcast, stream);
    for (const Bytes& stream : hostStreams)
        send(Wire::Broadcast, stream);
    if (faults.statusTask4)
        sendStatus(task, 4);
    sendStatus(task, Wire::Run);
}

// Closes the open task, if there is one, and runs the stop task to its end at once, without
// waiting for the host's Run. The usual order is Finished for the old task, then Run and Finished
// for the stop; the fault moves the stop's Run to the front. With no open task the stop is still
// answered.
void SimulatedNode::onStop() {
    std::optional<Task> stopped = std::move(m_task);
    // Moving from an optional leaves it engaged, so without this reset the node would still count
    // as busy.
    m_task.reset();
    if (m_config.faults.runStopBeforeFinished) {
        sendStatus(StopTaskId, Wire::Run);
        if (stopped)
            sendStatus(stopped->id, Wire::Finished);
    } else {
        if (stopped)
            sendStatus(stopped->id, Wire::Finished);
        sendStatus(StopTaskId, Wire::Run);
    }
    sendStatus(StopTaskId, Wire::Finished);
}

// Null means that the task is no value task, while a pointer to empty bytes means one with nothing
// to send. The pointer leads into m_config.
const Bytes* SimulatedNode::taskValue(const TaskId& task) const {
    for (const auto& [id, value] : m_config.taskValues)
        if (id == task)
            return &value;
    return nullptr;
}

// Only the switch and value tasks act on Run itself; the other kinds wait for the host's data in
// onTaskData.
void SimulatedNode::onRunning() {
    switch (m_task->kind) {
    case TaskKind::Switch:
        m_link.switchToBootloader(address());
        return;
    case TaskKind::Value: {
        // The lookup cannot come back null here, since onCreated chose this kind only after
        // finding the value.
        const Bytes value = *taskValue(m_task->id);
        const std::size_t size = std::min(value.size(), kMaxValuePacket);
        for (std::size_t at = 0; at < value.size(); at += size) {
            // Every packet has the size announced in the descriptor, so the last is filled with
            // zeros. A value of 300 bytes goes out as 255 bytes, then 45 bytes and 210 zeros.
            Bytes packet(size, 0);
            std::copy_n(value.begin() + static_cast<std::ptrdiff_t>(at), std::min(size, value.size() - at),
                        packet.begin());
            send(Wire::FirstData, packet);
        }
        // Finished follows the last packet, so the host has the whole value when it sees the task
        // end.
        endTask();
        return;
    }
    default:
        return;
    }
}

void SimulatedNode::onFirmwarePacket(const Bytes& payload) {
    FirmwareWriteSession& write = *m_task->write;
    // Packets after the verdict are neither answered nor logged.
    if (write.ended())
        return;
    m_link.recorder().record([&](Recorder::Log& log) {
        log.firmwarePackets.push_back(payload);
        log.timeline.push_back("firmware packet");
    });
    // One packet may bring several answers or none; an answer's type is the device stream it goes
    // out on.
    for (const BootloaderAnswer& answer : write.onPacket(payload.data(), payload.size()))
        send(static_cast<uint8_t>(Wire::FirstData + answer.type), answer.data);
    if (!write.ended())
        return;
    // No version means that the firmware was rejected. The verdict has already been sent to the
    // host and is logged before the link acts on it.
    const std::optional<std::string> version = write.acceptedVersion();
    m_link.recorder().record([&](Recorder::Log& log) {
        log.timeline.push_back(version ? "firmware accepted " + *version : "firmware rejected");
    });
    if (version)
        m_link.firmwareAccepted(*version);
}

void SimulatedNode::onTaskData(uint8_t streamId, const Bytes& payload) {
    // Data that arrives before the host's Run, or with no task open, is dropped without an answer.
    if (!m_task || !m_task->running || m_config.faults.silentTasks)
        return;
    switch (m_task->kind) {
    case TaskKind::Echo:
        send(static_cast<uint8_t>(Wire::FirstData + streamId), payload);
        return;
    case TaskKind::Property:
        onPropertyMessage(streamId, payload);
        return;
    case TaskKind::FirmwareWrite:
        if (streamId == FirmwarePacket)
            onFirmwarePacket(payload);
        return;
    case TaskKind::Switch:
    case TaskKind::Value:
    case TaskKind::Listed:
        return;
    }
}

// Under the fault, each property reply is preceded by eight bytes on the additional stream that
// onCreated described.
void SimulatedNode::propertyReply(uint8_t id, const Bytes& payload) {
    if (m_config.faults.extraType4Packet)
        send(static_cast<uint8_t>(Wire::FirstData + ExtraType4), Bytes(8, 0x44));
    send(static_cast<uint8_t>(Wire::FirstData + id), payload);
}

// 0 reports success and 1 a refusal. A duplicate goes through propertyReply as well, so the two
// faults combine.
void SimulatedNode::propertyStatus(uint8_t status) {
    const Bytes payload = m_config.faults.wrongSizeStatus ? Bytes{status, 0} : Bytes{status};
    propertyReply(Status, payload);
    if (m_config.faults.duplicateStatus)
        propertyReply(Status, payload);
}

// Carries out one property manager message. It is reached only with a running property task, so
// m_task is set on entry; the end-task faults and completeSet change it, and nothing may use the
// old task or pending set after that.
void SimulatedNode::onPropertyMessage(uint8_t id, const Bytes& payload) {
    auto& store = m_config.properties;
    // A set is complete once its announced size has come: the node keeps it and the recorder sees
    // it. The pending set goes last, as the key and value may be its own.
    auto completeSet = [&](const std::string& key, const Bytes& value) {
        storeOrReplace(store, key, value);
        recordSet(m_link.recorder(), address(), key, value);
        m_task->set.reset();
    };
    switch (id) {
    case CommandMessage:
        m_link.recorder().record([&](Recorder::Log& log) {
            log.commands.push_back({address(), payload[0]});
            log.timeline.push_back("command " + std::to_string(address()) + " " + std::to_string(payload[0]));
        });
        return;
    case GetKey: {
        const uint32_t index = get32(payload.data());
        if (m_config.faults.endTaskAtKeyIndex && *m_config.faults.endTaskAtKeyIndex == index) {
            endTask();
            return;
        }
        // An all-zero key marks the end of the list. With two properties, indexes 0 and 1 give
        // keys and index 2 gives zeros.
        propertyReply(Key, index < store.size() ? keyField(store[index].first) : Bytes(32, 0));
        return;
    }
    case GetProperty: {
        if (m_config.faults.endTaskOnGet) {
            endTask();
            return;
        }
        const std::string key = keyFromField(payload.data());
        const auto it = findProperty(store, key);
        // An unknown key is answered like an empty value, with a header of size 0 and no parts.
        const Bytes value = it == store.end() ? Bytes{} : it->second;
        Bytes header = keyField(key);
        put32(header, m_config.faults.hugePropertyHeader ? kHugeSize : static_cast<uint32_t>(value.size()));
        propertyReply(Header, header);
        // The header has announced a size near the top of the 32-bit range, and no parts follow
        // it.
        if (m_config.faults.hugePropertyHeader)
            return;
        // Parts are always full, so the host needs the header's size to cut the padding. A
        // 300-byte value takes three parts, the last with 44 bytes and 84 zeros.
        for (std::size_t at = 0; at < value.size(); at += kPartSize) {
            Bytes part(kPartSize, 0);
            std::copy_n(value.begin() + static_cast<std::ptrdiff_t>(at),
                        std::min(kPartSize, value.size() - at), part.begin());
            propertyReply(Part, part);
        }
        return;
    }
    case SetHeader: {
        if (m_config.faults.refuseSets) {
            propertyStatus(1);
            return;
        }
        PendingSet set{keyFromField(payload.data()), get32(payload.data() + 32), {}};
        // A new header replaces a set still in progress, and the bytes received for that one are
        // lost. m_task gets a copy, so the local set stays usable after completeSet clears the
        // pending one.
        m_task->set = set;
        // No part will come for an empty value, so it is stored right away.
        if (set.size == 0)
            completeSet(set.key, {});
        propertyStatus(0);
        return;
    }
    case SetPart: {
        // A part without a header before it is refused, and so is one that comes after the set was
        // completed.
        if (!m_task->set) {
            propertyStatus(1);
            return;
        }
        PendingSet& set = *m_task->set;
        // Takes only what is still missing and leaves out the padding: for a size of 200, the
        // first part gives 128 bytes and the second 72.
        const std::size_t take = std::min<std::size_t>(kPartSize, set.size - set.received.size());
        set.received.insert(set.received.end(), payload.begin(),
                            payload.begin() + static_cast<std::ptrdiff_t>(take));
        // Completing the set destroys what the local reference points to, so it must not be used
        // below this. The value is stored and logged before the status goes out, so a host that
        // has the answer can count on the write.
        if (set.received.size() == set.size)
            completeSet(set.key, set.received);
        propertyStatus(0);
        return;
    }
    case DeleteProperty: {
        const std::string key = keyFromField(payload.data());
        const auto it = findProperty(store, key);
        const bool existed = it != store.end();
        if (existed)
            store.erase(it);
        // Deletions of unknown keys are logged too; the host is told of them by status 1.
        m_link.recorder().record([&](Recorder::Log& log) { log.deletions.push_back({address(), key}); });
        propertyStatus(existed ? 0 : 1);
        return;
    }
    default:
        return;
    }
}

} // namespace OndrixUsbLibrary::Simulator
