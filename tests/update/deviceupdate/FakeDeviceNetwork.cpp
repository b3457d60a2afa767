/*
 * Plays scripted devices back to the code under test and logs what that code does with them. A
 * task start looks up the node and then the task by the name from taskName, and hands out a
 * connection with its own copy of the script; each read or write on it moves that copy along.
 * Connections and property tasks also log their release, so tests can check that each one was
 * ended. Only the log is guarded by the mutex: nodes, hooks and failure switches are read without
 * it, so they are set between calls or from inside the hooks.
 */
#include "FakeDeviceNetwork.h"

#include <Ondrix/DeviceNetwork/TaskIds.h>
#include <Ondrix/DeviceUpdate/TaskIds.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace DeviceUpdateTest {

namespace {

// Zero bytes shown as '.'.
std::string printable(const uint8_t* data, size_t size) {
    // The size is passed because the data may hold zero bytes, which would otherwise end the text.
    // A real '.' looks the same as a zero byte in the log, so data that checks filling should not
    // contain one.
    std::string text(reinterpret_cast<const char*>(data), size);
    for (char& c : text)
        if (c == 0)
            c = '.';
    return text;
}

// Plays a task's script back; releasing it ends the task.
class FakeConnection : public InterfacedObject {
public:
    // The script is taken by value. Writes change its batches, and with a copy the node's own
    // script stays as it was, so a second start plays from the first batch again.
    FakeConnection(FakeNetwork& network, std::string name, TaskScript script)
        : m_network(network), m_name(std::move(name)), m_script(std::move(script)) {
        m_keepNetwork = m_network.network();
    }
    // The record needs a living network. m_keepNetwork is destroyed only after this body has run,
    // so its reference still holds here.
    ~FakeConnection() override { m_network.record("release " + m_name); }

    void read(ArrayOut<Ondrix::DeviceNetwork::Interop::Packet>) {
        // The readers must never block on a device: read has no time-out.
        ADD_FAILURE() << "blocking read of " << m_name;
        // The failure noted above stands even if the code under test catches this exception; the
        // throw is there to leave a read that has nothing to hand out.
        throw Exception(E_FAIL_RESULT, "blocking read");
    }

    // Hands out one batch per call. The last batch still comes with finished = false, and only the
    // next call, which brings no packets, reports the end. With one batch and After::End, that
    // makes two reads.
    void tryRead(Bool* finished, ArrayOut<Ondrix::DeviceNetwork::Interop::Packet> packets) {
        m_network.record("tryRead " + m_name);
        // Packets handed out by the previous call point into this batch, so they are valid only
        // until here.
        m_current.clear();
        *finished = false;
        if (m_next < m_script.batches.size()) {
            m_current = m_script.batches[m_next++];
        } else if (m_script.after == TaskScript::After::Stream) {
            m_current = {m_script.streamPacket};
        } else if (m_script.after == TaskScript::After::End) {
            *finished = true;
        }
        // These packets carry pointers to the bytes held in m_current and no copies. That is why
        // the batch is a member: a local one would be gone when the caller looks at the data.
        std::vector<Ondrix::DeviceNetwork::Interop::Packet> out;
        for (const FakePacket& packet : m_current)
            out.push_back({packet.type, packet.data.data(), static_cast<uint32_t>(packet.data.size())});
        writeOut(packets, out);
    }

    void write(Ondrix::DeviceNetwork::Interop::Packet packet, Bool* written) {
        const std::string data = printable(packet.data, packet.size);
        // Logged before the refusal is looked at, so a refused packet counts as a write in the
        // tests too.
        m_network.record("write " + m_name + " " + std::to_string(packet.type) + " " +
                         std::to_string(packet.size) + " " + data);
        *written = !m_script.refusesWrites;
        if (m_script.answer && !m_script.refusesWrites) {
            // The answer goes behind the batches not yet read, so it does not overtake them. An
            // empty answer adds nothing, and the next read then falls back to `after` if no batch
            // is left.
            Batch answer =
                m_script.answer(FakePacket{packet.type, Bytes(packet.data, packet.data + packet.size)});
            if (!answer.empty())
                m_script.batches.push_back(std::move(answer));
        }
        if (packet.type == 2 && !m_script.refusesWrites) {
            // The key may be filled up with zeros or fill the packet without an ending zero.
            // strnlen covers both: "ab" in a 16-byte packet gives "ab", and a full packet stops at
            // its size.
            const std::string key(reinterpret_cast<const char*>(packet.data),
                                  strnlen(reinterpret_cast<const char*>(packet.data), packet.size));
            // A key without an entry leaves the current batches and the position alone.
            const auto reply = m_script.batchesByKey.find(key);
            if (reply != m_script.batchesByKey.end()) {
                m_script.batches = reply->second;
                // The position belongs to the old list. Left at 2, say, it would skip the first
                // two batches of the new one.
                m_next = 0;
            }
        }
    }

private:
    FakeNetwork& m_network;
    InterfacePtr<Ondrix::DeviceNetwork::INetwork> m_keepNetwork;
    std::string m_name;
    TaskScript m_script;
    // Index of the next batch to hand out; it stops at the number of batches, so one appended
    // later by a write is still read.
    size_t m_next = 0;
    Batch m_current;

    Details::InterfaceEntry<Ondrix::DeviceNetwork::ISynchronousConnection, FakeConnection> m_connectionEntry{
        this};
};

// The property task's caller side; only the internal command and binary writes are scripted.
class FakePropertyCotask : public InterfacedObject {
public:
    FakePropertyCotask(FakeNetwork& network, NodeHandle node) : m_network(network), m_node(node) {
        m_keepNetwork = m_network.network();
    }
    ~FakePropertyCotask() override { m_network.record("release PropertyManager"); }

    // The task never reports an end of its own; failures come only through propertyTaskFails.
    void isTaskFinished(Bool* finished) { *finished = false; }
    // This and the next calls throw with their name instead of answering something empty, so code
    // that starts to use one fails visibly.
    void getPropertyKey(uint32_t, ArrayOut<char>) { notScripted("getPropertyKey"); }
    void getStringProperty(ArrayIn<char>, ArrayOut<char>) { notScripted("getStringProperty"); }
    void setStringProperty(ArrayIn<char>, ArrayIn<char>) { notScripted("setStringProperty"); }
    void getBinaryProperty(ArrayIn<char>, ArrayOut<uint8_t>) { notScripted("getBinaryProperty"); }
    void deleteProperty(ArrayIn<char>) { notScripted("deleteProperty"); }

    void setBinaryProperty(ArrayIn<char> key, ArrayIn<uint8_t> value) {
        m_network.record("setBinary " + std::to_string(m_node) + " " + toString(key) + " " +
                         printable(value.data, value.size));
        // The call is in the log by now, so a test can tell a failed attempt from one never made.
        if (m_network.propertyTaskFails == "setBinary")
            throw Exception(E_FAIL_RESULT, "Request to device is failed");
    }

    void sendInternalCommand() {
        m_network.record("internal " + std::to_string(m_node));
        if (m_network.propertyTaskFails == "internal")
            throw Exception(E_FAIL_RESULT, "Task is finished");
    }

    static void notScripted(const char* what) {
        throw Exception(E_NOTIMPL_RESULT, std::string("not scripted: ") + what);
    }

private:
    FakeNetwork& m_network;
    InterfacePtr<Ondrix::DeviceNetwork::INetwork> m_keepNetwork;
    NodeHandle m_node;
};

// The base class offers no interface itself. The two derived classes differ only in their entry,
// which decides whether a caller can get at sendInternalCommand through IInternalPropertyCotask.
class FakeInternalPropertyCotask : public FakePropertyCotask {
public:
    using FakePropertyCotask::FakePropertyCotask;
    Details::InterfaceEntry<Ondrix::DeviceNetwork::IInternalPropertyCotask, FakePropertyCotask> m_entry{this};
};

class FakePlainPropertyCotask : public FakePropertyCotask {
public:
    using FakePropertyCotask::FakePropertyCotask;
    Details::InterfaceEntry<Ondrix::DeviceNetwork::IPropertyCotask, FakePropertyCotask> m_entry{this};
};

// Two digits per byte, in memory order, so a multi-byte field of the id reads reversed on a
// little-endian machine.
std::string hexId(const TaskId& task) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&task);
    std::string text;
    // Two digits and the ending zero that snprintf writes.
    char digits[3];
    for (size_t i = 0; i < sizeof task; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

[[noreturn]] void notScripted(const char* what) {
    throw Exception(E_NOTIMPL_RESULT, std::string("not scripted: ") + what);
}

} // namespace

// These names serve both as the keys of FakeNode::tasks and as the text in the log, so renaming
// one here means changing the scripts and the expected lines with it.
std::string taskName(const TaskId& task) {
    using namespace Ondrix::DeviceUpdate;
    const std::pair<TaskId, const char*> names[] = {
        {Mdn6PropertyTaskId, "Mdn6Property"},
        {Mdn5SerialTaskId, "Mdn5Serial"},
        {Mdn5ShortSerialTaskId, "Mdn5ShortSerial"},
        {Mdn5HardwareTaskId, "Mdn5Hardware"},
        {Mdn5FirmwareTaskId, "Mdn5Firmware"},
        {BootloaderSwitchTaskId, "BootloaderSwitch"},
        {FirmwareWrite128TaskId, "FirmwareWrite128"},
        {FirmwareWrite32TaskId, "FirmwareWrite32"},
        {SetKeyTaskId, "SetKey"},
        {Ondrix::DeviceNetwork::PropertyManagerTaskId, "PropertyManager"},
    };
    for (const auto& [id, name] : names)
        if (id == task)
            return name;
    return hexId(task);
}

// Returns a copy, so the caller can go through it without holding the lock.
std::vector<std::string> FakeNetwork::log() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void FakeNetwork::record(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.push_back(line);
}

std::vector<std::string> FakeNetwork::logged(const std::string& prefix) const {
    std::vector<std::string> lines;
    // log() takes the lock itself. Locking here as well would hang, since std::mutex cannot be
    // taken twice by one thread. rfind from position 0 can match only at the start of the line.
    for (const std::string& line : log())
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

void FakeNetwork::clearLog() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

void FakeNetwork::getUpdateId(uint32_t* updateId) {
    *updateId = 1;
}

void FakeNetwork::getDeviceIds(ArrayOut<Ondrix::DeviceNetwork::UsbDeviceId>) {
    notScripted("getDeviceIds");
}

void FakeNetwork::getNodes(ArrayOut<uint32_t> handles) {
    // Runs before the list is built, so a node removed or added in the hook is already missing or
    // present in this scan.
    if (onGetNodes)
        onGetNodes();
    std::vector<uint32_t> all;
    // The map is sorted by handle, so nodes are always listed in ascending order, whatever order
    // they were added in.
    for (const auto& entry : nodes)
        all.push_back(entry.first);
    record("getNodes");
    writeOut(handles, all);
}

void FakeNetwork::nodeGetStatus(NodeHandle, Ondrix::DeviceNetwork::NodeStatus*) {
    notScripted("nodeGetStatus");
}

void FakeNetwork::nodeIsTaskSupported(NodeHandle node, const TaskId* task, Bool* supported) {
    // An unknown node is answered with false, not with an error. Only the name counts: a task
    // scripted with noConnection or startFails is still supported.
    const auto found = nodes.find(node);
    *supported = found != nodes.end() && found->second.tasks.count(taskName(*task)) != 0;
}

void FakeNetwork::nodeGetParent(NodeHandle, NodeHandle*) {
    notScripted("nodeGetParent");
}

void FakeNetwork::nodeGetPhysicalPath(NodeHandle, ArrayOut<char>) {
    notScripted("nodeGetPhysicalPath");
}

void FakeNetwork::nodeStartTask(NodeHandle, const TaskId*, Ondrix::DeviceNetwork::Interop::IDataReceiver*,
                                Ondrix::DeviceNetwork::Interop::IDataReceiver**) {
    notScripted("nodeStartTask");
}

void FakeNetwork::nodeStartSynchronousTask(NodeHandle node, const TaskId* task,
                                           Ondrix::DeviceNetwork::ISynchronousConnection** connection) {
    const std::string name = taskName(*task);
    // Logged first, so starts that then throw or answer null are counted as well.
    record("start " + std::to_string(node) + " " + name);
    if (onStart)
        onStart(node, name);
    // The parameter goes both ways: an interface still held in it is released before being
    // overwritten. Setting it to null afterwards makes the early returns below mean "no
    // connection".
    if (*connection != nullptr)
        (*connection)->release();
    *connection = nullptr;
    // Looked up only after the hook, which may erase this very node and would leave an earlier
    // iterator dangling.
    const auto found = nodes.find(node);
    if (found == nodes.end())
        return;
    const auto script = found->second.tasks.find(name);
    if (script == found->second.tasks.end() || script->second.noConnection)
        return;
    if (script->second.startFails != 0)
        throw Exception(script->second.startFails, "Task start failed on node " + std::to_string(node));
    // detach passes the reference on to the caller, who has to release it; the connection's
    // destructor then logs "release" with the task's name.
    auto* made = new FakeConnection(*this, name, script->second);
    *connection = made->asInterface<Ondrix::DeviceNetwork::ISynchronousConnection>().detach();
}

void FakeNetwork::nodeGetStringProperty(NodeHandle node, ArrayIn<char> key, ArrayOut<char> value) {
    const std::string name = toString(key);
    record("property " + std::to_string(node) + " " + name);
    // The checks go from general to particular: all reads failing, then an unknown node with its
    // own error code, then a property the node lacks.
    if (propertiesFail)
        throw Exception(E_FAIL_RESULT, "Property task failed");
    const auto found = nodes.find(node);
    if (found == nodes.end())
        throw Exception(E_INVALIDARG_RESULT, "no such node");
    const auto property = found->second.stringProperties.find(name);
    if (property == found->second.stringProperties.end())
        throw Exception(E_FAIL_RESULT, "Property " + name + " doesn't exist");
    writeOut(value, property->second);
}

void FakeNetwork::nodeGetBinaryProperty(NodeHandle, ArrayIn<char>, ArrayOut<uint8_t>) {
    notScripted("nodeGetBinaryProperty");
}

void FakeNetwork::nodeStartPropertyTask(NodeHandle node, Ondrix::DeviceNetwork::IPropertyCotask** task) {
    record("propertyTask " + std::to_string(node));
    if (*task != nullptr)
        (*task)->release();
    *task = nullptr;
    const auto found = nodes.find(node);
    // All three cases answer null without throwing, so the caller sees a task that did not start.
    if (found == nodes.end() || found->second.tasks.count("PropertyManager") == 0 ||
        propertyTaskFails == "start")
        return;
    if (propertyTaskWithoutInternal)
        *task = (new FakePlainPropertyCotask(*this, node))
                    ->asInterface<Ondrix::DeviceNetwork::IPropertyCotask>()
                    .detach();
    else
        *task = (new FakeInternalPropertyCotask(*this, node))
                    ->asInterface<Ondrix::DeviceNetwork::IPropertyCotask>()
                    .detach();
}

// Tests of silent tasks wait a bound out in full, so the bounds are short. How many 1 ms polls fit
// into 100 ms depends on the machine, so tests cannot expect an exact number of reads there.
Ondrix::DeviceUpdate::DeviceUpdateLimits shortUpdateLimits() {
    Ondrix::DeviceUpdate::DeviceUpdateLimits limits;
    limits.searchTime = std::chrono::milliseconds(50);
    limits.searchPause = std::chrono::milliseconds(10);
    limits.rebootWait = std::chrono::milliseconds(300);
    limits.packetAnswer = std::chrono::milliseconds(100);
    limits.finalAnswer = std::chrono::milliseconds(100);
    limits.pollInterval = std::chrono::milliseconds(1);
    limits.identity.valueTimeout = std::chrono::milliseconds(100);
    limits.identity.pollInterval = std::chrono::milliseconds(1);
    return limits;
}

Bytes le32(uint32_t value) {
    // Each cast keeps the low eight bits of the shifted value: 0x12345678 becomes 78 56 34 12.
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

Bytes bytesOf(const std::string& text, size_t padTo) {
    Bytes bytes(text.begin(), text.end());
    // Fills up but never cuts: "abc" padded to 5 gives three letters and two zeros, and padded to
    // 2 it stays three bytes. No ending zero is added by default.
    if (bytes.size() < padTo)
        bytes.resize(padTo, 0);
    return bytes;
}

// Joins the parts in the order given, so le32(2) and bytesOf("ab", 4) make the eight bytes 02 00
// 00 00 61 62 00 00.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace DeviceUpdateTest
