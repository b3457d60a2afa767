/*
 * Scripts a device network in memory for the device tools tests. FakeLibraries hands out two
 * library objects that point back to it; one gives out its single FakeNetwork, the other answers
 * identity and update requests from the same nodes. Many calls are appended to the network's
 * "calls" before its failure switches are consulted, so failed attempts are on record too.
 * Property tasks read and change the nodes directly. The libraries and tasks hold plain pointers,
 * so FakeLibraries and its network must outlive them. The rest turns Qt signals and node trees
 * into text that tests can compare.
 */
#include "DeviceToolsTestSupport.h"

#include <Ondrix/DeviceNetwork/TaskIds.h>
#include <Ondrix/InterfaceContract/OutPointer.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace DeviceToolsTest {

namespace {

// Writes a zero byte as a backslash and the digit 0, so a logged value can be compared with an
// ordinary literal: the bytes 'a', 0 become a\0 in three visible characters. Only the log uses
// this; the stored value keeps the real byte.
std::string printable(const std::string& bytes) {
    std::string text;
    for (const char c : bytes)
        text += c == '\0' ? std::string("\\0") : std::string(1, c);
    return text;
}

// Keeps copies of both texts, so the info stays readable after its node has been changed or
// removed. The other texts are answered as empty, not as failures.
class FakeDeviceInfo : public InterfacedObject {
public:
    FakeDeviceInfo(std::string hardwareName, std::string serialNumber)
        : m_hardwareName(std::move(hardwareName)), m_serialNumber(std::move(serialNumber)) {}

    void getHardwareName(ArrayOut<char> text) { writeOut(text, m_hardwareName); }
    void getHardwareVersion(ArrayOut<char> text) { writeOut(text, std::string()); }
    void getFirmwareName(ArrayOut<char> text) { writeOut(text, std::string()); }
    void getFirmwareVersion(ArrayOut<char> text) { writeOut(text, std::string()); }
    void getImageVersion(ArrayOut<char> text) { writeOut(text, std::string()); }
    void getSerialNumber(ArrayOut<char> text) { writeOut(text, m_serialNumber); }

private:
    std::string m_hardwareName;
    std::string m_serialNumber;
    Details::InterfaceEntry<DU::IDeviceInfo, FakeDeviceInfo> m_entry{this};
};

// Works on the node's properties in the network; counts as a task running on the node.
class FakePropertyTask : public InterfacedObject {
public:
    // The task remembers the handle and not the node's address, so it survives changes to the node
    // list and can notice that its node has gone.
    FakePropertyTask(FakeNetwork& network, DN::NodeHandle node) : m_network(&network), m_node(node) {
        ++m_network->liveTasks;
    }
    ~FakePropertyTask() override {
        // Logged among the other calls, so a test can check that the task was given back, and
        // before or after what.
        m_network->calls.push_back("release");
        --m_network->liveTasks;
    }

    void isTaskFinished(Bool* finished) { *finished = false; }

    // An index past the last property answers an empty key instead of failing: with two
    // properties, index 2 gives "". A scripted failure at an index takes precedence over both.
    void getPropertyKey(uint32_t index, ArrayOut<char> key) {
        m_network->calls.push_back("key " + std::to_string(index));
        if (m_network->failAtKey == index)
            m_network->fail();
        const auto& properties = node().properties;
        writeOut(key, index < properties.size() ? properties[index].first : std::string());
    }
    void getStringProperty(ArrayIn<char> key, ArrayOut<char> value) {
        m_network->calls.push_back("getString " + toString(key));
        writeOut(value, find(toString(key))->second);
    }
    void setStringProperty(ArrayIn<char> key, ArrayIn<char> value) {
        write("setString", toString(key), toString(value));
    }
    void getBinaryProperty(ArrayIn<char> key, ArrayOut<uint8_t> value) {
        m_network->calls.push_back("getBinary " + toString(key));
        // The bytes are stored in a std::string and passed on with their length, so zero bytes
        // inside the value do not cut it short.
        const std::string& bytes = find(toString(key))->second;
        writeOut(value, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    void setBinaryProperty(ArrayIn<char> key, ArrayIn<uint8_t> value) {
        const std::vector<uint8_t> bytes = toVector(value);
        write("setBinary", toString(key), std::string(bytes.begin(), bytes.end()));
    }
    // Counted as a write first, so a scripted failure leaves the property in place. Erasing moves
    // later properties down one index: after deleting the first of a, b, c, key 1 is c.
    void deleteProperty(ArrayIn<char> key) {
        countWrite("delete " + toString(key));
        auto& properties = node().properties;
        properties.erase(find(toString(key)));
    }

private:
    // Looked up anew for each use, so a node removed while the task runs fails the next access
    // instead of leaving a dangling reference.
    FakeNode& node() {
        FakeNode* found = m_network->node(m_node);
        if (!found)
            throw Exception(E_FAIL_RESULT, "the node is gone");
        return *found;
    }
    // Throws when the key is missing, which is why callers may use the iterator without comparing
    // it to end().
    std::vector<std::pair<std::string, std::string>>::iterator find(const std::string& key) {
        auto& properties = node().properties;
        const auto found = std::find_if(properties.begin(), properties.end(),
                                        [&](const auto& property) { return property.first == key; });
        if (found == properties.end())
            throw Exception(E_FAIL_RESULT, "no property " + key);
        return found;
    }
    void countWrite(const std::string& call) {
        m_network->calls.push_back(call);
        // Writes and deletes share this count, which starts at 0 in each task. With failAtWrite at
        // 1, the first write is kept and the second throws. The count goes up on a failure as
        // well, so a repeated attempt on the same task passes.
        if (m_network->failAtWrite == m_writes++)
            m_network->fail();
    }
    // The call is logged and may fail before anything changes. A known key keeps its position and
    // a new one goes to the end, so the indices seen by getPropertyKey stay stable.
    void write(const char* kind, const std::string& key, const std::string& value) {
        countWrite(std::string(kind) + " " + key + "=" + printable(value));
        auto& properties = node().properties;
        const auto found = std::find_if(properties.begin(), properties.end(),
                                        [&](const auto& property) { return property.first == key; });
        if (found == properties.end())
            properties.emplace_back(key, value);
        else
            found->second = value;
    }

    // The test keeps the network alive longer than every task.
    FakeNetwork* m_network;
    DN::NodeHandle m_node;
    int m_writes = 0;
    Details::InterfaceEntry<DN::IPropertyCotask, FakePropertyTask> m_entry{this};
};

} // namespace

// Compares the beginning only, in the order of the calls. "status 1" therefore also finds "status
// 12"; an empty prefix returns everything.
std::vector<std::string> FakeNetwork::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [&](const std::string& call) { return call.compare(0, prefix.size(), prefix) == 0; });
    return found;
}

// The pointer leads into the node list itself: changes made through it are seen by later calls,
// and it must not be kept while nodes are added or removed. Null stands for an unknown handle.
FakeNode* FakeNetwork::node(DN::NodeHandle handle) {
    const auto found =
        std::find_if(nodes.begin(), nodes.end(), [&](const FakeNode& node) { return node.handle == handle; });
    return found == nodes.end() ? nullptr : &*found;
}

void FakeNetwork::fail() const {
    throw Exception(E_FAIL_RESULT, failText);
}

void FakeNetwork::getUpdateId(uint32_t* id) {
    calls.push_back("updateId");
    if (updateIdFails)
        fail();
    *id = updateId;
}

void FakeNetwork::getDeviceIds(ArrayOut<DN::UsbDeviceId> ids) {
    writeOut(ids, std::vector<DN::UsbDeviceId>());
}

// Handles come in the order in which the test listed the nodes.
void FakeNetwork::getNodes(ArrayOut<uint32_t> handles) {
    calls.push_back("nodes");
    if (nodesFail)
        fail();
    std::vector<uint32_t> list;
    for (const FakeNode& node : nodes)
        list.push_back(node.handle);
    writeOut(handles, list);
}

// An unknown handle is answered with the status Invalid and no failure; nodeGetParent throws for
// the same handle. Only a handle in statusFails throws here.
void FakeNetwork::nodeGetStatus(DN::NodeHandle handle, DN::NodeStatus* status) {
    calls.push_back("status " + std::to_string(handle));
    if (statusFails.count(handle))
        fail();
    const FakeNode* found = node(handle);
    *status = found ? found->status : DN::NodeStatus::Invalid;
}

// The task id is read only once the node is known to offer property tasks. Unlike the status and
// parent requests, this one leaves no entry in "calls".
void FakeNetwork::nodeIsTaskSupported(DN::NodeHandle handle, const DN::TaskId* task, Bool* supported) {
    const FakeNode* found = node(handle);
    *supported = found && found->propertyTask && *task == DN::PropertyManagerTaskId;
}

void FakeNetwork::nodeGetParent(DN::NodeHandle handle, DN::NodeHandle* parent) {
    calls.push_back("parent " + std::to_string(handle));
    const FakeNode* found = node(handle);
    // fail() throws, so the node pointer is never null past this check.
    if (!found || parentFails.count(handle))
        fail();
    *parent = found->parent;
}

void FakeNetwork::nodeGetPhysicalPath(DN::NodeHandle, ArrayOut<char> path) {
    writeOut(path, std::string());
}

// This and the next three operations throw "not implemented", so code that begins to depend on one
// of them meets an error and not a made-up answer.
void FakeNetwork::nodeStartTask(DN::NodeHandle, const DN::TaskId*, DN::Interop::IDataReceiver*,
                                DN::Interop::IDataReceiver**) {
    throw Exception(E_NOTIMPL_RESULT, "not scripted");
}

void FakeNetwork::nodeStartSynchronousTask(DN::NodeHandle, const DN::TaskId*, DN::ISynchronousConnection**) {
    throw Exception(E_NOTIMPL_RESULT, "not scripted");
}

void FakeNetwork::nodeGetStringProperty(DN::NodeHandle, ArrayIn<char>, ArrayOut<char>) {
    throw Exception(E_NOTIMPL_RESULT, "not scripted");
}

void FakeNetwork::nodeGetBinaryProperty(DN::NodeHandle, ArrayIn<char>, ArrayOut<uint8_t>) {
    throw Exception(E_NOTIMPL_RESULT, "not scripted");
}

// With noPropertyTask set, the caller gets a null task and no error, a case apart from a throwing
// start. The node is not checked here: for an unknown handle the task starts, and the first access
// to its properties throws.
void FakeNetwork::nodeStartPropertyTask(DN::NodeHandle handle, DN::IPropertyCotask** task) {
    calls.push_back("propertyTask " + std::to_string(handle));
    InterfacePtr<DN::IPropertyCotask> started;
    if (!noPropertyTask)
        started = makeInterfaced<FakePropertyTask>(*this, handle)->asInterface<DN::IPropertyCotask>();
    handOut(task, std::move(started));
}

class FakeLibraries::NetworkLibrary : public InterfacedObject {
public:
    explicit NetworkLibrary(FakeLibraries& owner) : m_owner(&owner) {}

    void createNetwork(ArrayIn<DN::UsbDeviceId> ids, DN::INetwork** made) {
        // Recorded before the switch is looked at, so a request that yields no network is still
        // listed with its ids.
        m_owner->createdFor.push_back(toVector(ids));
        // Each successful call gives out the same network, so what a test scripts there holds for
        // whoever asks later.
        handOut(made, m_owner->noNetwork ? InterfacePtr<DN::INetwork>() : m_owner->network->network());
    }
    void getVersion(ArrayOut<char> version) { writeOut(version, std::string("fake")); }
    void setLogLevel(int32_t) {}

private:
    FakeLibraries* m_owner;
    Details::InterfaceEntry<DN::ILibrary, NetworkLibrary> m_entry{this};
};

class FakeLibraries::UpdateLibrary : public InterfacedObject {
public:
    explicit UpdateLibrary(FakeLibraries& owner) : m_owner(&owner) {}

    void beginDeviceUpdate(DN::INetwork* network, ArrayIn<char> serialNumber, ArrayIn<uint8_t>,
                           DU::IDeviceUpdateSession** session) {
        // The caller hands over a reference with the call. The temporary takes it and releases it
        // at the end of this statement; without it the network's count would stay one too high.
        InterfacePtr<DN::INetwork>::adopt(network);
        m_owner->network->calls.push_back("update " + toString(serialNumber));
        if (!m_owner->updateSession)
            throw Exception(E_NOTIMPL_RESULT, "not scripted");
        // The session is given out once. The exchange leaves an empty pointer in the holder, which
        // itself stays set, so a second update gets a null session and not the exception above.
        handOut(session, std::exchange(*m_owner->updateSession, {}));
    }
    void setEncryptionKey(DN::INetwork* network, ArrayIn<char>, ArrayIn<uint8_t>, Bool*) {
        // Released before the throw, as the reference belongs to this method even when the call
        // fails.
        InterfacePtr<DN::INetwork>::adopt(network);
        throw Exception(E_NOTIMPL_RESULT, "not scripted");
    }
    void getDeviceInfo(DN::INetwork* network, DN::NodeHandle handle, DU::IDeviceInfo** info) {
        // The reference handed over is released on return.
        const auto handed = InterfacePtr<DN::INetwork>::adopt(network);
        FakeNetwork& fake = *m_owner->network;
        fake.calls.push_back("identity " + std::to_string(handle));
        // Runs before the node is looked up, so a test can remove or change the node in the middle
        // of the request and the code below sees the result.
        if (fake.onIdentityRead)
            fake.onIdentityRead(handle);
        // As the library: nothing to ask about no node.
        if (handle == 0 || !handed)
            return handOut(info, InterfacePtr<DU::IDeviceInfo>());
        const FakeNode* node = fake.node(handle);
        // A handle with no node is a failure, whereas handle 0 was answered above with a null info
        // and no error.
        if (!node || fake.identityFails.count(handle))
            throw Exception(E_FAIL_RESULT, "no identity for node " + std::to_string(handle));
        handOut(info, makeInterfaced<FakeDeviceInfo>(node->hardwareName, node->serialNumber)
                          ->asInterface<DU::IDeviceInfo>());
    }
    void getLastError(ArrayOut<char> text) { writeOut(text, std::string()); }
    void switchToBootloader(DN::INetwork* network, DN::NodeHandle, DN::NodeHandle*) {
        InterfacePtr<DN::INetwork>::adopt(network);
        throw Exception(E_NOTIMPL_RESULT, "not scripted");
    }

private:
    FakeLibraries* m_owner;
    Details::InterfaceEntry<DU::ILibrary, UpdateLibrary> m_entry{this};
};

// Both library objects are made once and keep the address of this object, so it must stay where it
// was built.
FakeLibraries::FakeLibraries()
    : network(makeInterfaced<FakeNetwork>()),
      m_networkLibrary(makeInterfaced<NetworkLibrary>(*this)->asInterface<DN::ILibrary>()),
      m_updateLibrary(makeInterfaced<UpdateLibrary>(*this)->asInterface<DU::ILibrary>()) {}

// The switches are read each time a function is called, not when the set is made, so a test can
// take a library away later. The functions capture this object and must not be used after it is
// gone.
OndrixService::DeviceLibraries FakeLibraries::libraries() {
    return {[this] { return deviceNetworkMissing ? InterfacePtr<DN::ILibrary>() : m_networkLibrary; },
            [this] { return deviceUpdateMissing ? InterfacePtr<DU::ILibrary>() : m_updateLibrary; },
            [this] { return updateClient; }};
}

// The root's name is read when the signal comes, while a child is logged under the name it had
// when first watched. Each change of the root also connects children that have appeared since.
void SignalLog::watchTree(OndrixService::MdnTreeNode* root) {
    QObject::connect(root, &OndrixService::MdnTreeNode::changed, &m_context, [this, root] {
        entries.push_back(root->name().toStdString());
        watchBelow(root);
    });
    m_watched.insert(root);
    watchBelow(root);
}

// Goes below nodes already watched as well, because they may have gained children since the last
// visit.
void SignalLog::watchBelow(OndrixService::MdnTreeNode* node) {
    for (OndrixService::MdnTreeNode* child : node->childNodes()) {
        // insert reports true only for a node not seen before. Without this check each change of
        // the root would connect the same children again, and one signal would be logged several
        // times.
        if (m_watched.insert(child).second)
            watch(child, &OndrixService::MdnTreeNode::changed, child->name().toStdString());
        watchBelow(child);
    }
}

// Gives name/id@handle:level, then the children in braces: a root "r" with id "x", handle 1 and
// level 0 over one leaf reads r/x@1:0{a/y@2:1}. A node without children has no braces.
std::string describe(const OndrixService::MdnTreeNode* node) {
    std::string text = node->name().toStdString() + "/" + node->uniqueNodeId().toStdString() + "@" +
                       std::to_string(node->handle()) + ":" + std::to_string(node->level());
    if (node->childNodes().isEmpty())
        return text;
    text += "{";
    for (const OndrixService::MdnTreeNode* child : node->childNodes())
        text += describe(child) + (child == node->childNodes().last() ? "" : ",");
    return text + "}";
}

OndrixService::MdnEditableProperty* entryNamed(const OndrixService::MdnNodeProperties& editor,
                                               const char* name) {
    for (OndrixService::MdnEditableProperty* entry : editor.properties()) {
        if (entry->name() == QString::fromUtf8(name))
            return entry;
    }
    // Marks the test as failed but does not end it, so the caller goes on with a null pointer and
    // must check it before use.
    ADD_FAILURE() << "no entry " << name;
    return nullptr;
}

// Fields not named here, such as the properties and the property task switch, keep the defaults of
// FakeNode until the test sets them.
FakeNode fakeNode(DN::NodeHandle handle, DN::NodeHandle parent, std::string hardwareName,
                  std::string serialNumber, DN::NodeStatus status) {
    FakeNode node;
    node.handle = handle;
    node.parent = parent;
    node.hardwareName = std::move(hardwareName);
    node.serialNumber = std::move(serialNumber);
    node.status = status;
    return node;
}

} // namespace DeviceToolsTest
