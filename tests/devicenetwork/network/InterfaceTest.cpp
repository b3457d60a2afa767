// INetwork as callers reach it, over a simulated device: what each node operation answers for
// handle 0, a handle never given out, a handle whose node left, and a live one.

#include "support/NetworkTestSupport.h"

#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/DeviceNetwork/TaskIds.h>

#include <gtest/gtest.h>

#include <functional>

using namespace Ondrix;
using namespace Ondrix::DeviceNetwork;
using namespace Ondrix::DeviceNetwork::Testing;
using InterfaceContract::InterfacePtr;
using InterfaceContract::stringOut;
using InterfaceContract::toArrayIn;
using InterfaceContract::vectorOut;

namespace {

// Adds nothing to NetworkFixture; it exists so that these tests run under a suite name of their
// own.
class NetworkInterfaceTest : public NetworkFixture {};

// What a call answered: its code, the value it handed out as text, the failure text.
struct Answer {
    // One of the InterfaceContract result codes; the cases below expect S_OK_RESULT or
    // E_FAIL_RESULT.
    int32_t code;
    std::string value;
    std::string text;
};

// Compares all three parts, so a call that returns the right code but leaves a wrong output or a
// wrong failure text still fails the test.
bool operator==(const Answer& a, const Answer& b) {
    return a.code == b.code && a.value == b.value && a.text == b.text;
}

// Lets gtest print both sides of a failed EXPECT_EQ; the quotes make an empty value visible, as in
// {0, "", ""}.
std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << "{" << a.code << ", \"" << a.value << "\", \"" << a.text << "\"}";
}

// Call it straight after the interface call, with that call's code. The last error message is read
// only for a code other than S_OK_RESULT, so a text left by an earlier failure never enters the
// answer of a success.
Answer answer(int32_t code, std::string value) {
    return {code, std::move(value),
            code == InterfaceContract::S_OK_RESULT ? "" : InterfaceContract::lastErrorMessage()};
}

// The text for a handle that is not in the node table. The cases use it twice: as the failure text
// the caller gets, and as the tail of the line that is logged.
const std::string kMissing = "invalid map<K, T> key";

} // namespace

// Runs each operation with three handles that must all be answered alike (0, never given out, node
// gone) and then with a live one. The operations are wrapped as functions from handle to Answer,
// so one table can hold calls with different output types.
TEST_F(NetworkInterfaceTest, NodeOperationsByHandle) {
    std::string path = manager.attach(simDevice({simNode(3)}));
    auto network = makeNetwork();
    auto net = network->asInterface<INetwork>();
    ASSERT_TRUE(waitForNodes(*network, 1));
    const NodeHandle removed = handleOf(*network, path, 3);
    // Brings the same node back, so that its old handle goes stale while a live one exists beside
    // it. The path is taken again from the return value because the later lookups and the expected
    // physical path need the current one.
    path = manager.reattach(path);
    // All three conditions are needed: a handle other than 0 says the node is in the table, a
    // handle other than the old one says it is the new entry, and a count of 1 says the old entry
    // has gone.
    ASSERT_TRUE(eventually([&] {
        const NodeHandle live = handleOf(*network, path, 3);
        return live != 0 && live != removed && network->deviceBox().nodeCount() == 1;
    }));
    const NodeHandle live = handleOf(*network, path, 3);
    // Handles are given out upwards from 1 and this test completes only a node or two, so 1000 is
    // far out of reach.
    const NodeHandle never = 1000;

    using Operation = std::function<Answer(NodeHandle)>;
    // The value starts at status 0 and a missing node is expected to give 2, so the call has to
    // write the output even when it finds no node.
    const Operation status = [&](NodeHandle h) {
        NodeStatus value{};
        const int32_t code = net->nodeGetStatus(h, &value);
        return answer(code, std::to_string(static_cast<int>(value)));
    };
    // The task asked for is the property manager, whose id is the one spelled out in the expected
    // log line.
    const Operation supported = [&](NodeHandle h) {
        InterfaceContract::Bool value;
        const int32_t code = net->nodeIsTaskSupported(h, &PropertyManagerTaskId, &value);
        return answer(code, value ? "true" : "false");
    };
    // 77 is a marker: the expected answer for a missing node is a failure with 77 still in place,
    // so a failing call must not touch the output. A live root overwrites it with 0, meaning no
    // parent.
    const Operation parent = [&](NodeHandle h) {
        NodeHandle value = 77;
        const int32_t code = net->nodeGetParent(h, &value);
        return answer(code, std::to_string(value));
    };
    // Starts from "old" because a missing node is answered with success and an empty path; the
    // call must clear the string, not leave it as it was.
    const Operation physicalPath = [&](NodeHandle h) {
        std::string value = "old";
        const int32_t code = net->nodeGetPhysicalPath(h, stringOut(value));
        return answer(code, value);
    };
    const Operation stringProperty = [&](NodeHandle h) {
        std::string value;
        const int32_t code =
            net->nodeGetStringProperty(h, toArrayIn(std::string("sys/HardwareName")), stringOut(value));
        return answer(code, value);
    };
    // Asks for the same key as the string operation and turns the bytes back into text, so both
    // must give "Node3".
    const Operation binaryProperty = [&](NodeHandle h) {
        std::vector<uint8_t> value;
        const int32_t code =
            net->nodeGetBinaryProperty(h, toArrayIn(std::string("sys/HardwareName")), vectorOut(value));
        return answer(code, std::string(value.begin(), value.end()));
    };
    // Only whether a task was handed out is kept; the task itself is released when the lambda
    // returns.
    const Operation propertyTask = [&](NodeHandle h) {
        InterfacePtr<IPropertyCotask> task;
        const int32_t code = net->nodeStartPropertyTask(h, task.put());
        return answer(code, task ? "task" : "null");
    };

    const int32_t ok = InterfaceContract::S_OK_RESULT;
    const int32_t fail = InterfaceContract::E_FAIL_RESULT;
    // Expected for {0, never issued, removed}; `logged` is the line for a handle other than 0
    // ("{}" stands for the handle).
    struct Case {
        const char* slot;
        Operation call;
        Answer missing;
        // False for the two operations that answer handle 0 silently. The others log a line for it
        // with "Null" in place of the number.
        bool zeroLogs;
        std::string logged;
        Answer alive;
    };
    // Two kinds of answer for a missing node: status, task support, physical path and property
    // task succeed with a neutral value (2, false, empty, null), while the parent and both
    // property reads fail with kMissing as the error text.
    const std::vector<Case> cases{
        {"6 nodeGetStatus",
         status,
         {ok, "2", ""},
         false,
         "GetStatus Node {} Error " + kMissing,
         {ok, "0", ""}},
        {"7 nodeIsTaskSupported",
         supported,
         {ok, "false", ""},
         false,
         "nodeIsTaskSupported {} \"eda66e21-f84b-4d91-9e94-730f0a8225d8\" Error = " + kMissing,
         {ok, "true", ""}},
        {"8 nodeGetParent",
         parent,
         {fail, "77", kMissing},
         true,
         "GetParent node {} Error = " + kMissing,
         {ok, "0", ""}},
        {"9 nodeGetPhysicalPath",
         physicalPath,
         {ok, "", ""},
         true,
         "GetPhysicalPath Node {} Error " + kMissing,
         {ok, path, ""}},
        {"12 nodeGetStringProperty",
         stringProperty,
         {fail, "", kMissing},
         true,
         "nodeGetProperty Node = {}; Key = sys/HardwareName; Error = " + kMissing,
         {ok, "Node3", ""}},
        {"13 nodeGetBinaryProperty",
         binaryProperty,
         {fail, "", kMissing},
         true,
         "nodeGetProperty Node = {}; Key = sys/HardwareName; Error = " + kMissing,
         {ok, "Node3", ""}},
        {"14 nodeStartPropertyTask",
         propertyTask,
         {ok, "null", ""},
         true,
         "Node {} is not found; Error " + kMissing,
         {ok, "task", ""}},
    };
    // Puts the handle in place of the first "{}": "GetParent node {} Error" becomes "GetParent
    // node 1000 Error" for 1000 and "GetParent node Null Error" for 0. Each logged text must hold
    // a "{}", since replace throws when find comes back empty-handed.
    auto line = [](std::string text, NodeHandle h) {
        return text.replace(text.find("{}"), 2, h == 0 ? "Null" : std::to_string(h));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        for (NodeHandle h : {NodeHandle{0}, never, removed}) {
            // Cleared for every call, because the string and binary property cases expect the same
            // line and the silent cases expect no line at all.
            log.clear();
            EXPECT_EQ(c.call(h), c.missing) << "handle " << h;
            if (h != 0 || c.zeroLogs)
                EXPECT_TRUE(log.contains("error|" + line(c.logged, h))) << "handle " << h;
            else
                EXPECT_TRUE(log.lines().empty()) << "handle 0 is answered without a log line";
        }
        EXPECT_EQ(c.call(live), c.alive);
    }
}

// The same long key goes to a handle never given out and to a live one. Both must get the same
// refusal; a lookup made first would answer the unknown handle with its own failure and log line.
TEST_F(NetworkInterfaceTest, KeysAreCheckedBeforeAnyLookup) {
    const std::string path = manager.attach(simDevice({simNode(3)}));
    auto network = makeNetwork();
    auto net = network->asInterface<INetwork>();
    ASSERT_TRUE(waitForNodes(*network, 1));
    const std::string key(33, 'k');
    for (NodeHandle h : {NodeHandle{1000}, handleOf(*network, path, 3)}) {
        log.clear();
        std::string value;
        EXPECT_EQ(net->nodeGetStringProperty(h, toArrayIn(key), stringOut(value)),
                  InterfaceContract::E_INVALIDARG_RESULT);
        EXPECT_EQ(InterfaceContract::lastErrorMessage(), "Key length is not valid");
        EXPECT_FALSE(log.contains("nodeGetProperty")) << "nothing logged";
    }
}

TEST_F(NetworkInterfaceTest, CountersIdsAndNodeLists) {
    manager.attach(simDevice({simNode(3)}));
    auto network = makeNetwork({0, 5});
    auto net = network->asInterface<INetwork>();
    // The next handle is then 0xFFFFFFFF. Whether the first node completes before or after this
    // line, the two handles end up as 1 and 0xFFFFFFFF, because the count passes over 0 when it
    // wraps.
    network->deviceBox().setHandleCounterForTesting(0xFFFFFFFEu);
    manager.attach(simDevice({simNode(4)}, 5));
    ASSERT_TRUE(waitForNodes(*network, 2));
    std::vector<uint32_t> nodes;
    ASSERT_EQ(net->getNodes(vectorOut(nodes)), InterfaceContract::S_OK_RESULT);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_LT(nodes[0], nodes[1]) << "ascending after the wrap";
    std::vector<UsbDeviceId> ids;
    ASSERT_EQ(net->getDeviceIds(vectorOut(ids)), InterfaceContract::S_OK_RESULT);
    // The ids come back as vendor and product pairs, in the order in which 0 and 5 were given to
    // makeNetwork.
    EXPECT_EQ(ids, (std::vector<UsbDeviceId>{{kTestVendorId, 0}, {kTestVendorId, 5}}));
    uint32_t before = 0, after = 0;
    ASSERT_EQ(net->getUpdateId(&before), InterfaceContract::S_OK_RESULT);
    // Held until the end of the test, so the task is still open when the node's status is read
    // below.
    InterfacePtr<ISynchronousConnection> connection;
    ASSERT_EQ(
        net->nodeStartSynchronousTask(nodes[0], &OndrixUsbLibrary::Simulator::EchoTaskId, connection.put()),
        InterfaceContract::S_OK_RESULT);
    ASSERT_TRUE(connection);
    ASSERT_EQ(net->getUpdateId(&after), InterfaceContract::S_OK_RESULT);
    // A lower bound, not an exact step, since other changes to the network may count in between.
    EXPECT_GE(after - before, 1u) << "a task start";
    NodeStatus status{};
    ASSERT_EQ(net->nodeGetStatus(nodes[0], &status), InterfaceContract::S_OK_RESULT);
    // An idle node reports 0, as the handle test shows; with a task open it reports 1.
    EXPECT_EQ(status, NodeStatus{1});
    EXPECT_EQ(net->getUpdateId(nullptr), InterfaceContract::E_POINTER_RESULT);
    InterfacePtr<Interop::IDataReceiver> toDevice;
    // Without a receiver for the device's data the call still succeeds, but it hands back no
    // receiver for the other direction either.
    EXPECT_EQ(net->nodeStartTask(nodes[1], &OndrixUsbLibrary::Simulator::EchoTaskId, nullptr, toDevice.put()),
              InterfaceContract::S_OK_RESULT);
    EXPECT_FALSE(toDevice) << "no receiver given";
}
