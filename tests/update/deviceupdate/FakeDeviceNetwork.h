#pragma once
// A scripted device network behind the real INetwork and ISynchronousConnection interfaces: nodes
// with string properties and tasks whose packets are played back batch by batch, named failure
// modes, and a log of every call the code under test made.

#include <deviceupdate/DeviceUpdater.h>

#include <Ondrix/DeviceNetwork/IInternalPropertyCotask.h>
#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/DeviceNetwork/ISynchronousConnection.h>
#include <Ondrix/InterfaceContract/InterfaceContract.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace DeviceUpdateTest {

using namespace Ondrix::InterfaceContract;
using Ondrix::DeviceNetwork::NodeHandle;
using Ondrix::DeviceNetwork::TaskId;
using Bytes = std::vector<uint8_t>;

struct FakePacket {
    uint8_t type;
    Bytes data;
};
using Batch = std::vector<FakePacket>;

// What a task does once started.
struct TaskScript {
    enum class After {
        End,    // the task ends once its batches are read
        Silent, // it stays open and sends nothing more
        Stream, // it sends `streamPacket` at every read, for ever
    };

    std::vector<Batch> batches; // one per read
    // Replaces `batches` when the host writes a request (type 2) naming this key, as the key/value
    // identity task answers each key.
    std::map<std::string, std::vector<Batch>> batchesByKey;
    // Computes the answer to each packet the host writes, played back at the next reads.
    std::function<Batch(const FakePacket& written)> answer;
    After after = After::End;
    FakePacket streamPacket{3, Bytes(16, 'x')};
    bool refusesWrites = false; // write answers false
    int32_t startFails = 0;     // nodeStartSynchronousTask fails with this code
    bool noConnection = false;  // nodeStartSynchronousTask answers null
};

struct FakeNode {
    std::map<std::string, std::string> stringProperties;
    // By task name (see taskName). A "PropertyManager" entry makes nodeStartPropertyTask answer a
    // property cotask; its script is not used.
    std::map<std::string, TaskScript> tasks;
};

// A readable name for the task ids the tests use; the hexadecimal id for any other.
std::string taskName(const TaskId& task);

class FakeNetwork : public InterfacedObject {
public:
    std::map<NodeHandle, FakeNode> nodes;
    bool propertiesFail = false; // every string property read fails
    // The property cotask answers only IPropertyCotask, not the internal command's interface.
    bool propertyTaskWithoutInternal = false;
    // The property task does not start ("start"), or sendInternalCommand or setBinaryProperty
    // fails ("internal", "setBinary").
    std::string propertyTaskFails;
    // Called before a task start is looked up (the node may leave here), and before each getNodes;
    // the nodes may change in them, as a rebooting device's do.
    std::function<void(NodeHandle node, const std::string& task)> onStart;
    std::function<void()> onGetNodes;

    // "property <node> <key>", "start <node> <task>", "write <task> <type> <size> <data as text>",
    // "tryRead <task>", "read <task>", "release <task>", "propertyTask <node>",
    // "internal <node>", "setBinary <node> <key> <data as text>".
    std::vector<std::string> log() const;
    void record(const std::string& line);
    // The lines of the log that start with `prefix`.
    std::vector<std::string> logged(const std::string& prefix) const;
    void clearLog();

    InterfacePtr<Ondrix::DeviceNetwork::INetwork> network() {
        return asInterface<Ondrix::DeviceNetwork::INetwork>();
    }

    // INetwork
    void getUpdateId(uint32_t* updateId);
    void getDeviceIds(ArrayOut<Ondrix::DeviceNetwork::UsbDeviceId> ids);
    void getNodes(ArrayOut<uint32_t> handles);
    void nodeGetStatus(NodeHandle node, Ondrix::DeviceNetwork::NodeStatus* status);
    void nodeIsTaskSupported(NodeHandle node, const TaskId* task, Bool* supported);
    void nodeGetParent(NodeHandle node, NodeHandle* parent);
    void nodeGetPhysicalPath(NodeHandle node, ArrayOut<char> path);
    void nodeStartTask(NodeHandle node, const TaskId* task,
                       Ondrix::DeviceNetwork::Interop::IDataReceiver* fromDevice,
                       Ondrix::DeviceNetwork::Interop::IDataReceiver** toDevice);
    void nodeStartSynchronousTask(NodeHandle node, const TaskId* task,
                                  Ondrix::DeviceNetwork::ISynchronousConnection** connection);
    void nodeGetStringProperty(NodeHandle node, ArrayIn<char> key, ArrayOut<char> value);
    void nodeGetBinaryProperty(NodeHandle node, ArrayIn<char> key, ArrayOut<uint8_t> value);
    void nodeStartPropertyTask(NodeHandle node, Ondrix::DeviceNetwork::IPropertyCotask** task);

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_log;

    Details::InterfaceEntry<Ondrix::DeviceNetwork::INetwork, FakeNetwork> m_networkEntry{this};
};

// Waits of a few tens of milliseconds: a search of 50 ms in pauses of 10 ms, 300 ms for a reboot,
// 100 ms for each answer and identity value, polling every millisecond.
Ondrix::DeviceUpdate::DeviceUpdateLimits shortUpdateLimits();

// Little-endian helpers for scripts.
Bytes le32(uint32_t value);
Bytes bytesOf(const std::string& text, size_t padTo = 0);
Bytes concat(std::initializer_list<Bytes> parts);

} // namespace DeviceUpdateTest
