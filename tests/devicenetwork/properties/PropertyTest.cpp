// The property task and the property cache against the simulated device: values in 128-byte
// parts, key rules, replies that misbehave, bounded waits, and the per-node cache with its one
// load.

#include "support/NetworkTestSupport.h"
#include "tasks/Timeouts.h"

#include <Ondrix/DeviceNetwork/IInternalPropertyCotask.h>
#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/DeviceNetwork/TaskIds.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace Ondrix;
using namespace Ondrix::DeviceNetwork;
using namespace Ondrix::DeviceNetwork::Testing;
using namespace std::chrono_literals;
using InterfaceContract::InterfacePtr;
using InterfaceContract::stringOut;
using InterfaceContract::toArrayIn;
using InterfaceContract::vectorOut;

namespace {

using Bytes = std::vector<uint8_t>;
// Property messages travel with 16 added to their number, so these two are kinds 20 and 18.
// KeyRules uses the same border: a packet below 16 is no property message.
constexpr uint8_t kSetPartKind = 16 + 4;
constexpr uint8_t kGetPropertyKind = 16 + 2;
// The text of a host message the task could not take (its queue to the device was full).
const std::string kRefusedByTheTask = "Unknown exception";

// Byte i is i * 7 + 1 modulo 256, so the first two 128-byte parts differ and a swapped or repeated
// one would show. Byte 73 is 512 modulo 256 = 0, which puts a NUL into every pattern longer than
// 73 bytes.
Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

// Copies by the string's own length, so embedded NULs survive, provided the string was itself
// built with an explicit length.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

class PropertyTest : public NetworkFixture {
protected:
    // The list must contain a node with address 3, since that is the one whose handle the helpers
    // use by default.
    void start(std::vector<Sim::NodeConfig> nodes = {simNode(3)}) {
        path = manager.attach(simDevice(nodes));
        device = manager.device(path);
        network = makeNetwork();
        net = network->asInterface<INetwork>();
        ASSERT_TRUE(waitForNodes(*network, nodes.size()));
        node = handleOf(*network, path, 3);
        ASSERT_NE(node, 0u);
    }

    // A node whose faults start once its property cache is loaded (the load reads through the
    // property task too).
    void startWithFaults(const Sim::NodeFaults& faults) {
        start();
        std::string value;
        // Any lookup triggers the load, and its success shows that the load got through while the
        // node still behaved.
        ASSERT_EQ(cachedString("cfg/Value", value).code, InterfaceContract::S_OK_RESULT);
        // Lets the traffic of the load run out first; otherwise the faults could hit its last
        // messages.
        device->settle();
        device->setNodeFaults(3, faults);
    }

    // Checks with EXPECT because gtest's ASSERT can't be used in a function that returns a value.
    // The pointer may therefore be empty, and callers test it before use.
    InterfacePtr<IPropertyCotask> cotask() {
        InterfacePtr<IPropertyCotask> task;
        EXPECT_EQ(net->nodeStartPropertyTask(node, task.put()), InterfaceContract::S_OK_RESULT);
        return task;
    }

    // The code of a call and, for a failure, the text it left.
    struct Outcome {
        int32_t code;
        std::string text;
    };
    // Takes the text straight after the call, before another one can replace it. A success gives
    // an empty text without asking, so an old message never shows up beside S_OK_RESULT.
    static Outcome outcome(int32_t code) {
        return {code, code == InterfaceContract::S_OK_RESULT ? "" : InterfaceContract::lastErrorMessage()};
    }

    Outcome getBinary(IPropertyCotask& task, const std::string& key, Bytes& value) {
        return outcome(task.getBinaryProperty(toArrayIn(key), vectorOut(value)));
    }
    Outcome setBinary(IPropertyCotask& task, const std::string& key, const Bytes& value) {
        return outcome(task.setBinaryProperty(toArrayIn(key), toArrayIn(value)));
    }
    // A handle of 0 means the fixture's own node; start() has checked that this node's handle is
    // not 0.
    Outcome cachedString(const std::string& key, std::string& value, NodeHandle on = 0) {
        return outcome(net->nodeGetStringProperty(on ? on : node, toArrayIn(key), stringOut(value)));
    }
    Outcome cachedBinary(const std::string& key, Bytes& value, NodeHandle on = 0) {
        return outcome(net->nodeGetBinaryProperty(on ? on : node, toArrayIn(key), vectorOut(value)));
    }

    // Returns copies in the order the device recorded them, so back() is the last part sent and
    // the result outlives a recorder clear().
    std::vector<Sim::HostPacket> hostPackets(uint8_t kind) {
        std::vector<Sim::HostPacket> found;
        for (const auto& packet : device->recorder().snapshot().packets)
            if (packet.kind == kind)
                found.push_back(packet);
        return found;
    }
    // Counts since the recorder was last cleared. It includes launches made for a cache load as
    // well as those made through cotask().
    std::size_t propertyLaunches() {
        std::size_t count = 0;
        for (const auto& launch : device->recorder().snapshot().launches)
            count += launch.task == PropertyManagerTaskId;
        return count;
    }

    std::string path;
    std::shared_ptr<Sim::SimulatedDevice> device;
    // The object itself, for looking into its device box; net is the interface a client would
    // call. A test that starts again resets both and clears the fixture's list to be rid of the
    // old network.
    InterfaceContract::InterfacedObjectRef<Network> network;
    InterfacePtr<INetwork> net;
    NodeHandle node = 0;
};

} // namespace

TEST_F(PropertyTest, ValuesTravelIn128ByteParts) {
    start();
    auto task = cotask();
    ASSERT_TRUE(task);
    // The sizes sit at the edges: no part at all, one part exactly full, one byte into a second
    // part, and a partly filled third.
    for (std::size_t size : {0u, 128u, 129u, 300u}) {
        SCOPED_TRACE(size);
        const std::string key = "size/" + std::to_string(size);
        const Bytes value = pattern(size);
        // Settling before the clear keeps late packets of the previous round out of this round's
        // count.
        device->settle();
        device->recorder().clear();
        ASSERT_EQ(setBinary(*task.get(), key, value).code, InterfaceContract::S_OK_RESULT);
        const auto parts = hostPackets(kSetPartKind);
        // Rounds up: 0 gives 127 / 128 = 0 parts, 128 gives 255 / 128 = 1, 129 gives 256 / 128 = 2
        // and 300 gives 427 / 128 = 3.
        ASSERT_EQ(parts.size(), (size + 127) / 128);
        if (!parts.empty()) {
            // For 300 bytes the copy grows to 384, so the last part must be the 44 remaining bytes
            // and then 84 zeros. An empty value has no last part, hence the guard.
            Bytes padded = value;
            padded.resize(parts.size() * 128, 0);
            EXPECT_EQ(parts.back().payload, Bytes(padded.end() - 128, padded.end())) << "zero padding";
        }
        const auto writes = device->recorder().snapshot().propertyWrites;
        // Exactly one write for each size, the empty value included: it sends no parts but must
        // still be stored.
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].value, value);

        Bytes read;
        ASSERT_EQ(getBinary(*task.get(), key, read).code, InterfaceContract::S_OK_RESULT);
        EXPECT_EQ(read, value);
        std::string text;
        ASSERT_EQ(task->getStringProperty(toArrayIn(key), stringOut(text)), InterfaceContract::S_OK_RESULT);
        EXPECT_EQ(text, std::string(value.begin(), value.end())) << "every byte, NULs included";

        Bytes cached;
        ASSERT_EQ(cachedBinary(key, cached).code, InterfaceContract::S_OK_RESULT)
            << "the set updated the cache";
        EXPECT_EQ(cached, value);
    }
}

TEST_F(PropertyTest, KeyRules) {
    start();
    auto task = cotask();
    ASSERT_TRUE(task);
    struct Case {
        std::string key;
        int32_t code;
        std::string text;
    };
    const std::string key32(32, 'k');
    // Breaks two rules at once, being too long and holding a NUL. The text expected below shows
    // that the NUL is looked for before the length is checked.
    std::string nul40(40, 'n');
    nul40[20] = '\0';
    // 32 and 33 bytes are the two sides of the length limit. The key with the NUL needs its
    // explicit length 5, or the string would end after "ab" and be a valid key.
    const std::vector<Case> cases{
        {"", InterfaceContract::E_INVALIDARG_RESULT, "Empty key is not valid"},
        {std::string("ab\0de", 5), InterfaceContract::E_INVALIDARG_RESULT,
         "Key should not contains terminated null"},
        {nul40, InterfaceContract::E_INVALIDARG_RESULT, "Key should not contains terminated null"},
        {std::string(33, 'k'), InterfaceContract::E_INVALIDARG_RESULT, "Key length is not valid"},
        {key32, InterfaceContract::S_OK_RESULT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.size());
        device->settle();
        device->recorder().clear();
        Bytes value;
        // For the 32-byte key this get runs before anything has set the property, and success is
        // still expected: a get of a property the node lacks is no error here.
        const Outcome got = getBinary(*task.get(), c.key, value);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.text, c.text);
        const Outcome set = setBinary(*task.get(), c.key, bytesOf("x"));
        EXPECT_EQ(set.code, c.code);
        const Outcome removed = outcome(task->deleteProperty(toArrayIn(c.key)));
        if (c.code != InterfaceContract::S_OK_RESULT) {
            EXPECT_EQ(removed.text, c.text);
            // A message sent by mistake could still be on its way, so the device settles before
            // its packets are searched.
            device->settle();
            for (const auto& packet : device->recorder().snapshot().packets)
                EXPECT_LT(packet.kind, 16) << "no property message sent";
        }
    }
    // The 32-byte key went out as the whole field, without a terminator.
    device->settle();
    device->recorder().clear();
    Bytes value;
    // The loop above has already asked for this key's deletion, so only the code of the get and
    // the bytes sent matter here, not the value.
    ASSERT_EQ(getBinary(*task.get(), key32, value).code, InterfaceContract::S_OK_RESULT);
    const auto gets = hostPackets(kGetPropertyKind);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].payload, bytesOf(key32));
}

TEST_F(PropertyTest, KeysByIndexEndWithAnEmptyKey) {
    start();
    auto task = cotask();
    ASSERT_TRUE(task);
    std::vector<std::string> keys;
    // The end is a successful call with an empty key, not an error. With three properties, indexes
    // 0 to 2 give keys and index 3 stops the loop.
    for (uint32_t index = 0;; ++index) {
        std::string key;
        ASSERT_EQ(task->getPropertyKey(index, stringOut(key)), InterfaceContract::S_OK_RESULT);
        if (key.empty())
            break;
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"sys/HardwareName", "sys/HardwareSerialNumber", "cfg/Value"}));
}

TEST_F(PropertyTest, ADuplicatedStatusFailsTheCotaskForGood) {
    Sim::NodeFaults faults;
    faults.duplicateStatus = true;
    startWithFaults(faults);
    auto task = cotask();
    ASSERT_TRUE(task);
    // Replies are paired with requests by order only: the second status finds the first still
    // queued, or answers the next request early and a later status finds its queue full. Running
    // ahead on early statuses, the host can also fill the task's queue to the device; a request
    // refused so is no detection, and the next one waits until the device has taken more.
    std::string detected;
    // How soon the extra statuses are noticed depends on how the threads interleave, so up to 200
    // requests are tried and the first failure that is no refusal ends the loop.
    for (int request = 0; request < 200 && detected.empty(); ++request) {
        // Counted before the request, so packets the device takes during the call also satisfy the
        // wait below. Counting afterwards could miss them and wait for nothing.
        const std::size_t taken = device->recorder().snapshot().packets.size();
        const Outcome got = setBinary(*task.get(), "cfg/Value", pattern(129));
        if (got.text == kRefusedByTheTask)
            ASSERT_TRUE(device->recorder().waitFor(
                [taken](const auto& log) { return log.packets.size() > taken; }, kHangGuard));
        else if (got.code != InterfaceContract::S_OK_RESULT)
            detected = got.text;
    }
    EXPECT_TRUE(detected == "Request to device is failed" || detected == "Task was already finished")
        << detected;
    // Requests are still sent; each fails at the cotask's first check, unless the task refuses it.
    for (int round = 0; round < 3; ++round) {
        const Outcome again = setBinary(*task.get(), "cfg/Value", bytesOf("v"));
        EXPECT_EQ(again.code, InterfaceContract::E_FAIL_RESULT);
        EXPECT_TRUE(again.text == "Task was already finished" || again.text == kRefusedByTheTask)
            << again.text;
    }
}

TEST_F(PropertyTest, ARefusedSetLeavesTheCotaskUsable) {
    Sim::NodeFaults faults;
    faults.refuseSets = true;
    startWithFaults(faults);
    auto task = cotask();
    ASSERT_TRUE(task);
    const Outcome refused = setBinary(*task.get(), "cfg/Value", bytesOf("new"));
    // The same code and text can come from a duplicated status, but there the cotask is lost. Here
    // one status answered one request, so the get that follows must work.
    EXPECT_EQ(refused.code, InterfaceContract::E_FAIL_RESULT);
    EXPECT_EQ(refused.text, "Request to device is failed");
    Bytes value;
    ASSERT_EQ(getBinary(*task.get(), "cfg/Value", value).code, InterfaceContract::S_OK_RESULT);
    EXPECT_EQ(value, bytesOf("v"));
    std::string cached;
    ASSERT_EQ(cachedString("cfg/Value", cached).code, InterfaceContract::S_OK_RESULT);
    EXPECT_EQ(cached, "v") << "a refused set leaves the cache";
}

TEST_F(PropertyTest, TheTaskEndingDuringAHeaderWait) {
    Sim::NodeFaults faults;
    faults.endTaskOnGet = true;
    startWithFaults(faults);
    auto task = cotask();
    ASSERT_TRUE(task);
    Bytes value;
    const Outcome first = getBinary(*task.get(), "cfg/Value", value);
    EXPECT_EQ(first.code, InterfaceContract::E_FAIL_RESULT);
    // The end fails the request at its check right after sending when the read thread takes the
    // device's Finished first, else in its header wait.
    EXPECT_TRUE(first.text == "Error by loading property" || first.text == "Task was already finished")
        << first.text;
    // The text tells the two states apart: "Task is finished" once the task's end has been seen,
    // "Task was already finished" for a cotask spoilt by a bad reply, as in
    // AHugeHeaderFailsAtOnce.
    const Outcome next = getBinary(*task.get(), "cfg/Value", value);
    EXPECT_EQ(next.text, "Task is finished");
    // The first failure came from the task's end, so the end is already seen.
    InterfaceContract::Bool finished;
    ASSERT_EQ(task->isTaskFinished(&finished), InterfaceContract::S_OK_RESULT);
    EXPECT_TRUE(finished);
}

TEST_F(PropertyTest, RepliesTheHostIgnoresKeepTheLinkUp) {
    struct Case {
        const char* what;
        void (*fault)(Sim::NodeFaults&);
        bool getWorks;
        std::string logged;
    };
    const std::vector<Case> cases{
        {"a type-4 packet", [](Sim::NodeFaults& f) { f.extraType4Packet = true; }, true, "error|N [0x"},
        {"a status of the wrong size", [](Sim::NodeFaults& f) { f.wrongSizeStatus = true; }, false,
         "Property reply Id=0 of 2 bytes instead of 1; ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reply that is ignored leaves its request to the time-out, a short one; a get that
        // works waits as long as the fixture lets it.
        const ScopedTimeouts shorter({timeouts().launch, c.getWorks ? timeouts().propertyReply : 300ms});
        // The fixture's members still hold the previous case's network, and start() is about to
        // build a new one.
        network.reset();
        networks.clear();
        // Detaching the previous device can log its removal, which would trip this case's check
        // that no "Removed device" line exists.
        log.clear();
        Sim::NodeFaults faults;
        c.fault(faults);
        startWithFaults(faults);
        auto task = cotask();
        ASSERT_TRUE(task);
        if (c.getWorks) {
            Bytes value;
            EXPECT_EQ(getBinary(*task.get(), "cfg/Value", value).code, InterfaceContract::S_OK_RESULT);
            EXPECT_EQ(value, bytesOf("v"));
            EXPECT_TRUE(log.contains("Receiver refused packet Id=4"));
        } else {
            // The set gets a status, but one of 2 bytes that the host drops, so the call sees no
            // reply and runs into the 300 ms limit.
            const Outcome set = setBinary(*task.get(), "cfg/Value", bytesOf("w"));
            EXPECT_EQ(set.text, "No response from device");
            EXPECT_TRUE(log.contains(c.logged));
        }
        // A dropped link would show as a missing node, a lost handle or a removal line, so all
        // three are checked.
        EXPECT_EQ(network->deviceBox().nodeCount(), 1u);
        EXPECT_NE(handleOf(*network, path, 3), 0u);
        EXPECT_FALSE(log.contains("Removed device")) << "the link stays up";
        // The references to the task and the interface go before the detach; the network itself is
        // dropped at the start of the next round.
        task.reset();
        net.reset();
        manager.detach(path);
    }
}

TEST_F(PropertyTest, AHugeHeaderFailsAtOnce) {
    Sim::NodeFaults faults;
    faults.hugePropertyHeader = true;
    startWithFaults(faults);
    auto task = cotask();
    ASSERT_TRUE(task);
    Bytes value;
    const Outcome got = getBinary(*task.get(), "cfg/Value", value);
    // A wait for the parts that never come would end in "No response from device".
    EXPECT_EQ(got.text, "Error by loading property");
    // Unlike a refused set, after which the cotask goes on working, a header that can't be
    // accepted ends it for every later request.
    const Outcome next = getBinary(*task.get(), "cfg/Value", value);
    EXPECT_EQ(next.text, "Task was already finished") << "failed for good";
}

TEST_F(PropertyTest, ASilentDeviceGivesNoResponseWithinTheTimeOut) {
    Sim::NodeFaults faults;
    faults.silentTasks = true;
    startWithFaults(faults);
    // Shortened only after startWithFaults, so the cache load still ran with the fixture's own
    // limit; the launch limit stays as it was.
    const ScopedTimeouts shorter({timeouts().launch, 200ms});
    auto task = cotask();
    ASSERT_TRUE(task);
    Bytes value;
    EXPECT_EQ(getBinary(*task.get(), "cfg/Value", value).text, "No response from device");
    std::string key;
    // Since replies are matched by order alone, a late answer would be taken for the next
    // request's. After a time-out the cotask therefore accepts no further request.
    EXPECT_EQ(outcome(task->getPropertyKey(0, stringOut(key))).text, "Task was already finished");
}

TEST_F(PropertyTest, TheInternalCommandWaitsForNothing) {
    start();
    auto task = cotask();
    ASSERT_TRUE(task);
    auto internal = task.queryInterface<IInternalPropertyCotask>();
    ASSERT_TRUE(internal);
    // The device never answers the command: the call returns once the task took it.
    EXPECT_EQ(internal->sendInternalCommand(), InterfaceContract::S_OK_RESULT);
    // The call returned without waiting for the device, so the command may still be on its way.
    // This wait also makes commands[0] below valid.
    ASSERT_TRUE(
        device->recorder().waitFor([](const auto& log) { return !log.commands.empty(); }, kHangGuard));
    EXPECT_EQ(device->recorder().snapshot().commands[0].value, 0);
}

TEST_F(PropertyTest, CachedValues) {
    Sim::NodeConfig config = simNode(3);
    // The value has 7 bytes with a NUL after "abc". A cached string lookup stops at that NUL while
    // the binary one returns all 7, unlike the task's getStringProperty, which keeps NULs.
    config.properties = {{"text", bytesOf(std::string("abc\0def", 7))},
                         {"empty", {}},
                         {"twice", bytesOf("first")},
                         {"twice", bytesOf("second")}};
    start({config});
    std::string text;
    ASSERT_EQ(cachedString("text", text).code, InterfaceContract::S_OK_RESULT);
    EXPECT_EQ(text, "abc");
    Bytes bytes;
    ASSERT_EQ(cachedBinary("text", bytes).code, InterfaceContract::S_OK_RESULT);
    EXPECT_EQ(bytes, bytesOf(std::string("abc\0def", 7)));
    ASSERT_EQ(cachedString("empty", text).code, InterfaceContract::S_OK_RESULT);
    EXPECT_EQ(text, "");
    ASSERT_EQ(cachedBinary("empty", bytes).code, InterfaceContract::S_OK_RESULT);
    EXPECT_TRUE(bytes.empty());
    // Of two properties with the same key, the one the device lists first wins.
    ASSERT_EQ(cachedString("twice", text).code, InterfaceContract::S_OK_RESULT);
    EXPECT_EQ(text, "first");
    // "TEXT" is missing although "text" exists, so keys are compared with case. The failure must
    // reach both the caller's error text and the log.
    for (const std::string missing : {"nothing", "TEXT"}) {
        const Outcome got = cachedString(missing, text);
        EXPECT_EQ(got.code, InterfaceContract::E_FAIL_RESULT);
        EXPECT_EQ(got.text, "Property " + missing + " doesn't exist");
        EXPECT_TRUE(log.contains("nodeGetProperty Node = " + std::to_string(node) + "; Key = " + missing +
                                 "; Error = Property " + missing + " doesn't exist"));
    }
    // The recorder was not cleared since the start, so this covers every lookup above: neither the
    // hits nor the misses launched the task again.
    EXPECT_EQ(propertyLaunches(), 1u) << "one load";

    auto task = cotask();
    ASSERT_TRUE(task);
    ASSERT_EQ(setBinary(*task.get(), "new", bytesOf("n")).code, InterfaceContract::S_OK_RESULT);
    ASSERT_EQ(outcome(task->deleteProperty(toArrayIn(std::string("text")))).code,
              InterfaceContract::S_OK_RESULT);
    ASSERT_EQ(cachedString("new", text).code, InterfaceContract::S_OK_RESULT);
    EXPECT_EQ(text, "n") << "a set updates the cache";
    ASSERT_EQ(cachedString("text", text).code, InterfaceContract::S_OK_RESULT);
    EXPECT_EQ(text, "abc") << "a delete does not";
    // One launch for the load and one for cotask(). The lookups after the set and the delete were
    // answered from the cache.
    EXPECT_EQ(propertyLaunches(), 2u) << "no new load";
}

// The task the network starts on a node is handed that node's cache: each set lands there, as
// the device holds it, and in no other node's cache.
TEST_F(PropertyTest, ASetFromANetworkTaskReachesThatNodesCacheAlone) {
    start({simNode(3), simNode(4, 3)});
    const NodeHandle other = handleOf(*network, path, 4);
    ASSERT_NE(other, 0u);
    auto task = cotask();
    ASSERT_TRUE(task);
    // A plain value, one with an embedded NUL, and an empty one that must replace the value before
    // it instead of being skipped.
    for (const Bytes& value : {bytesOf("first"), bytesOf(std::string("a\0b", 3)), Bytes{}}) {
        ASSERT_EQ(setBinary(*task.get(), "cfg/Value", value).code, InterfaceContract::S_OK_RESULT);
        Bytes cached;
        ASSERT_EQ(cachedBinary("cfg/Value", cached).code, InterfaceContract::S_OK_RESULT);
        EXPECT_EQ(cached, value);
        ASSERT_EQ(cachedBinary("cfg/Value", cached, other).code, InterfaceContract::S_OK_RESULT);
        EXPECT_EQ(cached, bytesOf("v")) << "the other node's cache";
    }
}

TEST_F(PropertyTest, ALoadThatFailsAtTheThirdKey) {
    for (bool byStart : {false, true}) {
        SCOPED_TRACE(byStart ? "triggered by a task start" : "triggered by a lookup");
        net.reset();
        network.reset();
        networks.clear();
        Sim::NodeConfig config = simNode(3);
        // Indexes 0 and 1 still deliver the hardware name and the serial number; the task ends
        // when index 2, cfg/Value, is asked for.
        config.faults.endTaskAtKeyIndex = 2;
        start({config});
        std::string text;
        if (byStart) {
            InterfacePtr<ISynchronousConnection> connection;
            // The start reports success although its load failed, so the empty connection is the
            // only sign that no task was started.
            ASSERT_EQ(net->nodeStartSynchronousTask(node, &Sim::EchoTaskId, connection.put()),
                      InterfaceContract::S_OK_RESULT);
            EXPECT_FALSE(connection) << "the start that loaded gets no task";
        } else {
            // The lookup that triggers the load reports the load's failure, even for a key that
            // had been read before the task ended.
            const Outcome got = cachedString("sys/HardwareName", text);
            EXPECT_EQ(got.text, "Error by loading properties cache");
        }
        // From here on the part that was loaded is served as it is: two keys are found, and
        // cfg/Value counts as missing although the device holds it.
        ASSERT_EQ(cachedString("sys/HardwareName", text).code, InterfaceContract::S_OK_RESULT);
        EXPECT_EQ(text, "Node3");
        ASSERT_EQ(cachedString("sys/HardwareSerialNumber", text).code, InterfaceContract::S_OK_RESULT);
        EXPECT_EQ(cachedString("cfg/Value", text).text, "Property cfg/Value doesn't exist");
        EXPECT_EQ(propertyLaunches(), 1u) << "no second load";
        manager.detach(path);
    }
}

TEST_F(PropertyTest, ANodeWithoutThePropertyTaskIsNotDelayed) {
    Sim::NodeConfig config = simNode(3);
    // The node offers the echo task alone, so there is nothing to load its properties with.
    config.tasks = {Sim::EchoTaskId};
    start({config});
    InterfacePtr<ISynchronousConnection> connection;
    ASSERT_EQ(net->nodeStartSynchronousTask(node, &Sim::EchoTaskId, connection.put()),
              InterfaceContract::S_OK_RESULT);
    EXPECT_TRUE(connection);
    // Not even a failed attempt is made, so the start has no launch to wait for. The cache stays
    // empty and the lookup below finds nothing.
    EXPECT_EQ(propertyLaunches(), 0u);
    std::string text;
    EXPECT_EQ(cachedString("sys/HardwareName", text).text, "Property sys/HardwareName doesn't exist");
}

TEST_F(PropertyTest, LookupsDuringASlowLoadGetCompleteAnswers) {
    Sim::NodeConfig config = simNode(3);
    // Each reply takes 20 ms, which keeps the load running long enough for all the lookups to
    // arrive during it.
    config.faults.replyDelay = 20ms;
    start({config});
    std::vector<std::future<std::vector<std::string>>> lookups;
    for (int thread = 0; thread < 4; ++thread) {
        // The async policy forces real threads; deferred calls would run one after another inside
        // get() and never overlap.
        lookups.push_back(std::async(std::launch::async, [this] {
            std::vector<std::string> answers;
            // cfg/Value is the last key the device lists but the first one asked for, so an answer
            // from a half-filled cache would show as "doesn't exist".
            for (const char* key : {"cfg/Value", "sys/HardwareSerialNumber", "sys/HardwareName"}) {
                std::string text;
                const Outcome got = cachedString(key, text);
                // An error text takes the place of the value, so a failed lookup shows in the
                // comparison below.
                answers.push_back(got.code == InterfaceContract::S_OK_RESULT ? text : got.text);
            }
            return answers;
        }));
    }
    for (auto& lookup : lookups)
        EXPECT_EQ(lookup.get(), (std::vector<std::string>{"v", "SN3", "Node3"}));
    // Four threads found the cache not yet loaded, but only one load may run; the others wait for
    // its result.
    EXPECT_EQ(propertyLaunches(), 1u);
}
