#pragma once
// A scripted device network and the two libraries behind the device tools' models: nodes with
// parents, statuses, identities and properties; named failure modes; and a log of the calls the
// models made, property task calls included. Also a log of Qt signals and the tree as text.

#include "devicetools/DeviceLibraries.h"
#include "devicetools/MdnNodeProperties.h"
#include "devicetools/MdnTreeNode.h"

#include <Ondrix/DeviceNetwork/ILibrary.h>
#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/DeviceNetwork/IPropertyCotask.h>
#include <Ondrix/DeviceUpdate/IDeviceInfo.h>
#include <Ondrix/DeviceUpdate/ILibrary.h>
#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/UpdateClient/ILibrary.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DeviceToolsTest {

using namespace Ondrix::InterfaceContract;
namespace DN = Ondrix::DeviceNetwork;
namespace DU = Ondrix::DeviceUpdate;

struct FakeNode {
    DN::NodeHandle handle = 0;
    DN::NodeHandle parent = 0;
    std::string hardwareName;
    std::string serialNumber;
    DN::NodeStatus status = DN::NodeStatus::Idle;
    // Runs the property task (a bootloader does not).
    bool propertyTask = true;
    // Key and value bytes, in the node's key order.
    std::vector<std::pair<std::string, std::string>> properties;
};

class FakeNetwork : public InterfacedObject {
public:
    uint32_t updateId = 1;
    // In the order getNodes answers.
    std::vector<FakeNode> nodes;

    // Failure modes; a failing call throws failText, which crosses as E_FAIL with that text.
    bool updateIdFails = false;
    bool nodesFail = false;
    std::set<DN::NodeHandle> parentFails;
    std::set<DN::NodeHandle> statusFails;
    std::set<DN::NodeHandle> identityFails;
    // nodeStartPropertyTask answers null.
    bool noPropertyTask = false;
    // The property task's write or delete of this number (0 first, counted per task) fails.
    std::optional<int> failAtWrite;
    // The property task's key request of this index fails.
    std::optional<uint32_t> failAtKey;
    std::string failText = "the node does not answer";
    // Runs at every identity read before it answers, as the tasks of a real read move the network.
    std::function<void(DN::NodeHandle)> onIdentityRead;

    // "updateId", "nodes", "parent <h>", "status <h>", "identity <h>", "propertyTask <h>",
    // "update <serial number>", and of
    // the property task: "key <i>", "getString <key>", "getBinary <key>", "setString <key>=<value>",
    // "setBinary <key>=<value>", "delete <key>", "release". Zero bytes of values are written "\0".
    std::vector<std::string> calls;
    // The calls that start with prefix.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
    int liveTasks = 0;

    FakeNode* node(DN::NodeHandle handle);
    InterfacePtr<DN::INetwork> network() { return asInterface<DN::INetwork>(); }
    [[noreturn]] void fail() const;

    // INetwork
    void getUpdateId(uint32_t* updateId);
    void getDeviceIds(ArrayOut<DN::UsbDeviceId> ids);
    void getNodes(ArrayOut<uint32_t> handles);
    void nodeGetStatus(DN::NodeHandle node, DN::NodeStatus* status);
    void nodeIsTaskSupported(DN::NodeHandle node, const DN::TaskId* task, Bool* supported);
    void nodeGetParent(DN::NodeHandle node, DN::NodeHandle* parent);
    void nodeGetPhysicalPath(DN::NodeHandle node, ArrayOut<char> path);
    void nodeStartTask(DN::NodeHandle node, const DN::TaskId* task, DN::Interop::IDataReceiver* fromDevice,
                       DN::Interop::IDataReceiver** toDevice);
    void nodeStartSynchronousTask(DN::NodeHandle node, const DN::TaskId* task,
                                  DN::ISynchronousConnection** connection);
    void nodeGetStringProperty(DN::NodeHandle node, ArrayIn<char> key, ArrayOut<char> value);
    void nodeGetBinaryProperty(DN::NodeHandle node, ArrayIn<char> key, ArrayOut<uint8_t> value);
    void nodeStartPropertyTask(DN::NodeHandle node, DN::IPropertyCotask** task);

private:
    Details::InterfaceEntry<DN::INetwork, FakeNetwork> m_networkEntry{this};
};

// Makes the network's identities and property tasks; both libraries can be missing.
class FakeLibraries {
public:
    FakeLibraries();

    InterfacedObjectRef<FakeNetwork> network;
    bool deviceNetworkMissing = false;
    bool deviceUpdateMissing = false;
    // createNetwork answers null.
    bool noNetwork = false;
    // What beginDeviceUpdate hands out (null included), the first time; null after that. It fails
    // while this is unset.
    std::optional<InterfacePtr<DU::IDeviceUpdateSession>> updateSession;
    // What the set answers for the update client library; none at first.
    InterfacePtr<Ondrix::UpdateClient::ILibrary> updateClient;
    // The device ids of every createNetwork.
    std::vector<std::vector<DN::UsbDeviceId>> createdFor;

    OndrixService::DeviceLibraries libraries();

private:
    class NetworkLibrary;
    class UpdateLibrary;
    InterfacePtr<DN::ILibrary> m_networkLibrary;
    InterfacePtr<DU::ILibrary> m_updateLibrary;
};

// The signals of watched objects in the order they came, each under the name it was given
// ("deviceTree"), with the text of a QString argument after a colon ("before:Top1").
class SignalLog {
public:
    template <class Object, class Signal> void watch(Object* object, Signal signal, const std::string& name) {
        QObject::connect(object, signal, &m_context, [this, name] { entries.push_back(name); });
    }
    template <class Object>
    void watchWithText(Object* object, void (Object::*signal)(QString), const std::string& name) {
        QObject::connect(object, signal, &m_context, [this, name](const QString& text) {
            entries.push_back(name + ":" + text.toStdString());
        });
    }
    // Every change of the tree's nodes, under their names; nodes made later are watched from the
    // root's next change on, so the rebuild's own signals are seen.
    void watchTree(OndrixService::MdnTreeNode* root);
    // Hands out what was logged and starts afresh.
    std::vector<std::string> take() { return std::exchange(entries, {}); }

    std::vector<std::string> entries;

private:
    void watchBelow(OndrixService::MdnTreeNode* node);

    QObject m_context;
    std::set<const OndrixService::MdnTreeNode*> m_watched;
};

// "name/uniqueNodeId@handle:level", children in braces: "root/0@0:0{Top/Top1@1:1}".
std::string describe(const OndrixService::MdnTreeNode* node);

// The editor's first entry of that name; a test failure and null when there is none.
OndrixService::MdnEditableProperty* entryNamed(const OndrixService::MdnNodeProperties& editor,
                                               const char* name);

FakeNode fakeNode(DN::NodeHandle handle, DN::NodeHandle parent, std::string hardwareName,
                  std::string serialNumber, DN::NodeStatus status = DN::NodeStatus::Idle);

} // namespace DeviceToolsTest
