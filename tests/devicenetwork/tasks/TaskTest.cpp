// Tasks on nodes against the simulated device: the launch and what ends it, writes and their
// checks, synchronous connections, the host's stop, and receivers that misbehave.

#include "support/NetworkTestSupport.h"
#include "tasks/BlockingIOStream.h"
#include "tasks/BlockingQueue.h"
#include "tasks/Timeouts.h"

#include <Ondrix/DeviceNetwork/ISynchronousConnection.h>
#include <Ondrix/DeviceNetwork/TaskIds.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

using namespace Ondrix;
using namespace Ondrix::DeviceNetwork;
using namespace Ondrix::DeviceNetwork::Testing;
using namespace std::chrono_literals;
using InterfaceContract::InterfacePtr;

namespace {

using Bytes = std::vector<uint8_t>;
const TaskId kUnknownTask = TaskId::parse("00000000-1111-2222-3333-444444444444");
// A task the simulated node lists and runs without packets of its own.
const TaskId kListedTask = TaskId::parse("5e0c3b1a-7d24-4f6e-9a81-2b3c4d5e6f70");

// A caller's receiver of the device's packets; it can refuse them, and tells when it goes.
class TestReceiver : public InterfaceContract::InterfacedObject {
public:
    explicit TestReceiver(std::shared_ptr<std::atomic<bool>> gone) : m_gone(std::move(gone)) {}
    ~TestReceiver() override { m_gone->store(true); }

    void receivePacket(Interop::Packet packet) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            packets.emplace_back(packet.data, packet.data + packet.size);
        }
        if (refuse.load())
            throw InterfaceContract::Exception(InterfaceContract::E_NOTIMPL_RESULT, "not for me");
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return packets.size();
    }

    std::mutex mutex;
    std::vector<Bytes> packets;
    std::atomic<bool> refuse{false};
    InterfaceContract::Details::InterfaceEntry<Interop::IDataReceiver, TestReceiver> m_entry{this};

private:
    std::shared_ptr<std::atomic<bool>> m_gone;
};

class TaskTest : public NetworkFixture {
protected:
    // One device of the given nodes (node 3 first), a network over it, every node complete.
    void start(std::vector<Sim::NodeConfig> nodes = {simNode(3)}) {
        // Without the property task no node loads its property cache at its first start: the
        // launches seen are the tests' own.
        for (Sim::NodeConfig& config : nodes)
            config.tasks = {Sim::EchoTaskId, kListedTask};
        path = manager.attach(simDevice(nodes));
        device = manager.device(path);
        network = makeNetwork();
        ASSERT_TRUE(waitForNodes(*network, nodes.size()));
        node = handleOf(*network, path, 3);
        ASSERT_NE(node, 0u);
    }

    // The receiver's only reference goes to the task: `receiver` may be used while the task runs,
    // and `receiverGone` tells when the task let go of it.
    struct Started {
        InterfacePtr<Interop::IDataReceiver> toDevice;
        TestReceiver* receiver = nullptr;
        std::shared_ptr<std::atomic<bool>> receiverGone = std::make_shared<std::atomic<bool>>(false);
    };
    Started startTask(const TaskId& task, NodeHandle on = 0) {
        Started started;
        started.receiver = new TestReceiver(started.receiverGone);
        started.toDevice =
            network->startTask(on ? on : node, task, started.receiver->asInterface<Interop::IDataReceiver>());
        return started;
    }

    static int32_t send(const InterfacePtr<Interop::IDataReceiver>& toDevice, uint8_t type,
                        const Bytes& payload) {
        return toDevice->receivePacket(
            Interop::Packet{type, payload.data(), static_cast<uint32_t>(payload.size())});
    }

    std::vector<Sim::TaskLaunch> launches() { return device->recorder().snapshot().launches; }

    std::string path;
    std::shared_ptr<Sim::SimulatedDevice> device;
    InterfaceContract::InterfacedObjectRef<Network> network;
    NodeHandle node = 0;
};

std::string lastError() {
    return InterfaceContract::lastErrorMessage();
}

} // namespace

TEST(BlockingQueue, CapacityOrderAndWaits) {
    BlockingQueue<int> one(1);
    EXPECT_TRUE(one.push(1));
    EXPECT_FALSE(one.push(2)) << "full: dropped";
    int value = 0;
    EXPECT_TRUE(one.popFor(value, 0ms));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(one.popFor(value, 0ms)) << "0 does not wait";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(one.popFor(value, 30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    BlockingQueue<int> many;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(many.push(i));
    std::thread taker([&] {
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(many.pop(), i);
        EXPECT_EQ(many.pop(), 7);
    });
    many.push(7);
    taker.join();
}

TEST_F(TaskTest, LaunchEchoesTheWriteList) {
    start();
    auto task = startTask(Sim::EchoTaskId);
    ASSERT_TRUE(task.toDevice);
    ASSERT_TRUE(device->recorder().waitFor(
        [](const auto& log) { return !log.launches.empty() && log.launches.back().run; }, kHangGuard));
    const auto log = launches();
    ASSERT_EQ(log.size(), 1u);
    // Ids and sizes as announced, in order, with bit 31 alone of the flags.
    EXPECT_EQ(log[0].echoed,
              (std::vector<Sim::StreamDescriptor>{{0, 128, 0}, {1, 16, StreamBlock::kStateFlag}}));
    EXPECT_TRUE(log[0].run);
    EXPECT_EQ(send(task.toDevice, 0, Bytes(128, 9)), InterfaceContract::S_OK_RESULT);
    ASSERT_TRUE(eventually([&] { return task.receiver->count() == 1; }));
    EXPECT_EQ(task.receiver->packets[0], Bytes(128, 9));
}

TEST_F(TaskTest, ABusyNodeKeepsItsTask) {
    start();
    auto first = startTask(Sim::EchoTaskId);
    ASSERT_TRUE(first.toDevice);
    auto second = startTask(Sim::EchoTaskId);
    EXPECT_FALSE(second.toDevice);
    EXPECT_TRUE(log.contains("error|Node " + std::to_string(node) + " is busy."));
    EXPECT_TRUE(eventually([&] { return second.receiverGone->load(); }))
        << "the refused receiver is released";
    EXPECT_EQ(send(first.toDevice, 0, Bytes(128, 1)), InterfaceContract::S_OK_RESULT);
    EXPECT_TRUE(eventually([&] { return first.receiver->count() == 1; })) << "the running task goes on";
}

TEST_F(TaskTest, LaunchesThatFail) {
    struct Case {
        const char* what;
        Sim::NodeFaults faults;
        TaskId task;
        uint32_t updates;
        bool onTheWire;
        // The launch ends by the device's answer, or by its own time-out.
        bool answered;
    };
    Sim::NodeFaults none, fail, silent;
    fail.failCreated = true;
    silent.noAnswerToCreated = true;
    for (const Case& c : {Case{"the device's Fail", fail, Sim::EchoTaskId, 2, true, true},
                          Case{"an unsupported task", none, kUnknownTask, 0, false, true},
                          Case{"a silent device", silent, Sim::EchoTaskId, 2, true, false}}) {
        // A refusal must not wait out the launch's time-out: as long as the hang guard in this
        // fixture, a launch that waited for it would take all of it. The silent device has only
        // the time-out to end it, a short one, and its bound is the hang guard alone.
        const ScopedTimeouts launch({c.answered ? timeouts().launch : 200ms, timeouts().propertyReply});
        const auto bound = c.answered ? timeouts().launch : std::chrono::milliseconds(kHangGuard);
        Sim::NodeConfig config = simNode(3);
        config.faults = c.faults;
        start({config});
        const uint32_t before = network->deviceBox().updateId();
        const auto asked = std::chrono::steady_clock::now();
        auto task = startTask(c.task);
        EXPECT_FALSE(task.toDevice) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - asked, bound) << c.what;
        EXPECT_EQ(network->deviceBox().updateId() - before, c.updates) << c.what;
        EXPECT_TRUE(task.receiverGone->load()) << c.what;
        device->settle();
        EXPECT_EQ(launches().size(), c.onTheWire ? 1u : 0u) << c.what;
        EXPECT_FALSE(network->deviceBox().getNode(node)->hasCurrentTask()) << c.what;
        // The member holds the network too: it must go before the next device of its id comes.
        network.reset();
        networks.clear();
        manager.detach(path);
    }
}

TEST_F(TaskTest, ADisconnectDuringALaunchEndsIt) {
    // The launch's time-out is as long as the hang guard in this fixture: a launch that the
    // disconnect did not end would wait out all of it.
    Sim::NodeConfig config = simNode(3);
    config.faults.noAnswerToCreated = true;
    start({config});
    auto pending = std::async(std::launch::async, [&] { return startTask(Sim::EchoTaskId); });
    ASSERT_TRUE(
        device->recorder().waitFor([](const auto& log) { return !log.launches.empty(); }, kHangGuard));
    const auto asked = std::chrono::steady_clock::now();
    device->disconnectNode(3);
    ASSERT_EQ(pending.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_FALSE(pending.get().toDevice);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, timeouts().launch);
}

// The node's end leaves a Fail in the answer queue for a launch in progress. A launch that begins
// just after the end, while the node is still on its link (a task stopped as its device leaves),
// must find the node ended instead of clearing that Fail and waiting out its time-out: as long
// as the hang guard in this fixture.
TEST_F(TaskTest, ALaunchAsTheNodeEndsAnswersAtOnce) {
    // The task's receiver goes as the node ends, on the read thread, before the node leaves its
    // link; a launch from another thread made there falls into that moment every time.
    struct EndWatcher final : TestReceiver {
        using TestReceiver::TestReceiver;
        ~EndWatcher() override {
            if (onEnd)
                onEnd();
        }
        std::function<void()> onEnd;
    };
    start();
    const DeviceBox::NodeRef ending = network->deviceBox().getNode(node);
    auto* watcher = new EndWatcher(std::make_shared<std::atomic<bool>>(false));
    struct Launch {
        bool started;
        std::chrono::steady_clock::duration took;
    };
    std::promise<Launch> launch;
    std::future<Launch> launched = launch.get_future();
    watcher->onEnd = [&] {
        launch.set_value(std::async(std::launch::async, [&] {
                             const auto asked = std::chrono::steady_clock::now();
                             const bool started = ending->launch(kListedTask);
                             return Launch{started, std::chrono::steady_clock::now() - asked};
                         }).get());
    };
    const auto toDevice =
        network->startTask(node, Sim::EchoTaskId, watcher->asInterface<Interop::IDataReceiver>());
    ASSERT_TRUE(toDevice);
    device->disconnectNode(3);
    ASSERT_EQ(launched.wait_for(kHangGuard), std::future_status::ready);
    const Launch result = launched.get();
    EXPECT_FALSE(result.started);
    EXPECT_LT(result.took, timeouts().launch);
}

TEST_F(TaskTest, ALateRunDoesNotAnswerTheNextLaunch) {
    start();
    const ScopedTimeouts quick({150ms, 5000ms});
    Sim::DeviceFaults slow;
    slow.replyDelay = 60ms;
    device->setDeviceFaults(slow);
    EXPECT_FALSE(startTask(Sim::EchoTaskId).toDevice) << "the answer comes after the launch gave up";
    // The device's Run for it arrives later and waits in the node's answer queue.
    ASSERT_TRUE(log.waitFor("Notify task status from device"));
    device->setDeviceFaults({});
    // The device still runs that task and refuses another; the stale Run must not answer for it.
    EXPECT_FALSE(startTask(kListedTask).toDevice);
}

TEST_F(TaskTest, WritesAndTheirChecks) {
    start();
    struct Case {
        const char* what;
        uint8_t type;
        std::size_t size;
        int32_t code;
        const char* text;
    };
    auto task = startTask(Sim::EchoTaskId);
    ASSERT_TRUE(task.toDevice);
    for (const Case& c :
         {Case{"in the write list", 0, 128, InterfaceContract::S_OK_RESULT, ""},
          Case{"the other stream", 1, 16, InterfaceContract::S_OK_RESULT, ""},
          Case{"a size that differs", 0, 5, InterfaceContract::E_FAIL_RESULT, "Unknown exception"},
          Case{"a type not in the list", 7, 16, InterfaceContract::E_FAIL_RESULT, "Unknown exception"}}) {
        EXPECT_EQ(send(task.toDevice, c.type, Bytes(c.size, 1)), c.code) << c.what;
        if (c.code != InterfaceContract::S_OK_RESULT) {
            EXPECT_EQ(lastError(), c.text) << c.what;
        }
    }
    EXPECT_TRUE(log.contains("Try write wrong packet(0 size 5)"));
    EXPECT_TRUE(log.contains("Try write wrong packet(7 size 16)"));

    device->endTask(3);
    ASSERT_TRUE(eventually([&] { return task.receiverGone->load(); }))
        << "the end releases the caller's receiver";
    EXPECT_EQ(send(task.toDevice, 0, Bytes(128, 1)), InterfaceContract::E_FAIL_RESULT);
    EXPECT_EQ(lastError(), "Task is finished");
    EXPECT_FALSE(network->deviceBox().getNode(node)->hasCurrentTask());
    task.toDevice.reset();
    EXPECT_TRUE(startTask(Sim::EchoTaskId).toDevice) << "the node takes a new task";
}

TEST_F(TaskTest, AFullQueueRefusesTheWrite) {
    start();
    auto task = startTask(Sim::EchoTaskId);
    ASSERT_TRUE(task.toDevice);
    Sim::DeviceFaults stalled;
    stalled.writePause = 300ms;
    device->setDeviceFaults(stalled);
    int32_t code = InterfaceContract::S_OK_RESULT;
    for (int i = 0; i < 40 && code == InterfaceContract::S_OK_RESULT; ++i)
        code = send(task.toDevice, 0, Bytes(128, static_cast<uint8_t>(i)));
    EXPECT_EQ(code, InterfaceContract::E_FAIL_RESULT);
    EXPECT_EQ(lastError(), "Unknown exception");
    device->setDeviceFaults({});
}

TEST_F(TaskTest, SynchronousConnection) {
    start();
    auto connection = network->startSynchronousTask(node, Sim::EchoTaskId);
    ASSERT_TRUE(connection);
    InterfaceContract::Bool written;
    for (uint8_t i = 0; i < 3; ++i) {
        const Bytes payload(128, i);
        ASSERT_EQ(connection->write(Interop::Packet{0, payload.data(), 128}, &written),
                  InterfaceContract::S_OK_RESULT);
        EXPECT_TRUE(static_cast<bool>(written));
    }
    const Bytes wrong(3, 0);
    ASSERT_EQ(connection->write(Interop::Packet{0, wrong.data(), 3}, &written),
              InterfaceContract::S_OK_RESULT);
    EXPECT_FALSE(static_cast<bool>(written)) << "a refused packet answers false, not a failure";

    ASSERT_TRUE(device->recorder().waitFor(
        [](const auto& log) {
            return std::count_if(log.packets.begin(), log.packets.end(),
                                 [](const auto& p) { return p.kind == 16; }) == 3;
        },
        kHangGuard));
    device->settle();
    device->endTask(3);
    InterfaceContract::Bool finished;
    std::vector<Interop::Packet> packets;
    ASSERT_TRUE(eventually([&] {
        std::vector<Interop::Packet> none;
        connection->tryRead(&finished, InterfaceContract::vectorOut(none));
        packets.insert(packets.end(), none.begin(), none.end());
        return static_cast<bool>(finished);
    })) << "tryRead reports finished once the task ended and nothing is left";
    ASSERT_EQ(packets.size(), 3u) << "packets received before the end are still answered";
    std::vector<Interop::Packet> after;
    ASSERT_EQ(connection->read(InterfaceContract::vectorOut(after)), InterfaceContract::S_OK_RESULT);
    EXPECT_TRUE(after.empty()) << "then none, at once";
    ASSERT_EQ(connection->write(Interop::Packet{0, wrong.data(), 3}, &written),
              InterfaceContract::S_OK_RESULT);
    EXPECT_FALSE(static_cast<bool>(written));
}

TEST_F(TaskTest, ReadAnswersPendingPacketsAfterTheEnd) {
    start();
    auto connection = network->startSynchronousTask(node, Sim::EchoTaskId);
    ASSERT_TRUE(connection);
    InterfaceContract::Bool written;
    const Bytes payload(16, 4);
    for (int i = 0; i < 2; ++i)
        connection->write(Interop::Packet{1, payload.data(), 16}, &written);
    ASSERT_TRUE(device->recorder().waitFor(
        [](const auto& log) {
            return std::count_if(log.packets.begin(), log.packets.end(),
                                 [](const auto& p) { return p.kind == 17; }) >= 1;
        },
        kHangGuard));
    device->settle();
    device->endTask(3);
    ASSERT_TRUE(eventually([&] { return !network->deviceBox().getNode(node)->hasCurrentTask(); }));
    std::vector<Interop::Packet> first, second;
    ASSERT_EQ(connection->read(InterfaceContract::vectorOut(first)), InterfaceContract::S_OK_RESULT);
    EXPECT_FALSE(first.empty());
    for (const auto& packet : first) {
        EXPECT_EQ(packet.type, 1);
        EXPECT_EQ(Bytes(packet.data, packet.data + packet.size), payload);
    }
    ASSERT_EQ(connection->read(InterfaceContract::vectorOut(second)), InterfaceContract::S_OK_RESULT);
    EXPECT_TRUE(second.empty());
}

TEST_F(TaskTest, ReleasingAConnectionStopsItsTask) {
    for (const bool runFirst : {false, true}) {
        Sim::NodeConfig config = simNode(3);
        config.faults.runStopBeforeFinished = runFirst;
        start({config});
        auto connection = network->startSynchronousTask(node, Sim::EchoTaskId);
        ASSERT_TRUE(connection);
        connection.reset();
        const auto log = launches();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].task, StopTaskId);
        // Whichever order the device answers in, the node ends up with no task and takes a new one.
        ASSERT_TRUE(eventually([&] { return !network->deviceBox().getNode(node)->hasCurrentTask(); }));
        device->settle();
        EXPECT_TRUE(startTask(Sim::EchoTaskId).toDevice)
            << (runFirst ? "Run before Finished" : "Finished first");
        // The member holds the network too: it must go before the next device of its id comes.
        network.reset();
        networks.clear();
        manager.detach(path);
    }
}

// A stop the device does not take ends the task on the host while the connection goes: the task's
// receiver is released outside the context's lock, which a writer waits for while it holds the
// receiver's (the thread sanitizer reports the two orders as a potential deadlock).
TEST_F(TaskTest, ReleasingAConnectionWhoseStopFailsAfterWrites) {
    const ScopedTimeouts quick({200ms, 5000ms});
    start();
    auto connection = network->startSynchronousTask(node, Sim::EchoTaskId);
    ASSERT_TRUE(connection);
    const Bytes packet(128, 7);
    InterfaceContract::Bool written;
    ASSERT_EQ(connection->write(Interop::Packet{0, packet.data(), 128}, &written),
              InterfaceContract::S_OK_RESULT);
    EXPECT_TRUE(written);
    Sim::NodeFaults silent;
    silent.noAnswerToCreated = true;
    device->setNodeFaults(3, silent);
    connection.reset();
    EXPECT_FALSE(network->deviceBox().getNode(node)->hasCurrentTask());
    EXPECT_EQ(launches().back().task, StopTaskId);
}

TEST_F(TaskTest, AFinishedForTheStopTaskEndsNothing) {
    start();
    auto task = startTask(Sim::EchoTaskId);
    ASSERT_TRUE(task.toDevice);
    Bytes finished(16);
    std::memcpy(finished.data(), &StopTaskId, 16);
    finished.push_back(2);
    device->sendPacket(3, kindByte(PacketKind::StatusTask), finished);
    ASSERT_TRUE(log.waitFor("status: Finished"));
    EXPECT_TRUE(network->deviceBox().getNode(node)->hasCurrentTask());
    EXPECT_EQ(send(task.toDevice, 0, Bytes(128, 2)), InterfaceContract::S_OK_RESULT);
}

TEST_F(TaskTest, ARefusedPacketLeavesTheOtherNodesConnected) {
    start({simNode(3), simNode(4, 3)});
    auto task = startTask(Sim::EchoTaskId);
    ASSERT_TRUE(task.toDevice);
    task.receiver->refuse = true;
    EXPECT_EQ(send(task.toDevice, 0, Bytes(128, 1)), InterfaceContract::S_OK_RESULT);
    ASSERT_TRUE(log.waitFor("Receiver refused packet Id=0; Size=128; Error not for me"));
    task.receiver->refuse = false;
    EXPECT_EQ(send(task.toDevice, 0, Bytes(128, 2)), InterfaceContract::S_OK_RESULT);
    ASSERT_TRUE(eventually([&] { return task.receiver->count() == 2; })) << "the link goes on";
    EXPECT_EQ(network->deviceBox().nodeCount(), 2u);
}

// A writer that never pauses while the device ends the task: the end releases the connection's
// side 1 (which takes its write lock) while the writer holds that lock and wants the node's task
// lock. Each round must end.
TEST_F(TaskTest, WritingWhileTheTaskEndsNeverDeadlocks) {
    start();
    for (int round = 0; round < 1000; ++round) {
        auto connection = network->startSynchronousTask(node, Sim::EchoTaskId);
        ASSERT_TRUE(connection) << "round " << round;
        std::atomic<bool> ended{false};
        std::thread writer([&] {
            const Bytes payload(16, 1);
            InterfaceContract::Bool written(true);
            while (static_cast<bool>(written))
                connection->write(Interop::Packet{1, payload.data(), 16}, &written);
            ended.store(true);
        });
        device->endTask(3);
        ASSERT_TRUE(eventually([&] { return ended.load(); }, kHangGuard)) << "round " << round;
        writer.join();
        connection.reset();
        ASSERT_TRUE(eventually([&] { return !network->deviceBox().getNode(node)->hasCurrentTask(); }));
    }
}

TEST(BlockingIOStreamBound, UnreadPacketsPastTheLimitEndTheConnection) {
    auto capture = ::TestSupport::captureDeviceNetworkLog();
    auto* stream = new BlockingIOStream();
    auto connection =
        static_cast<InterfaceContract::LifeTimeController<0>*>(stream)->asInterface<ISynchronousConnection>();
    auto side1 =
        static_cast<InterfaceContract::LifeTimeController<1>*>(stream)->asInterface<Interop::IDataReceiver>();
    const Bytes payload(255, 3);
    const std::size_t fit = BlockingIOStream::kMaxIncomingBytes / payload.size();
    for (std::size_t i = 0; i < fit + 10; ++i)
        ASSERT_EQ(side1->receivePacket(Interop::Packet{0, payload.data(), 255}),
                  InterfaceContract::S_OK_RESULT);
    EXPECT_TRUE(
        capture.contains("error|BlockingIOStream: more than 16777216 bytes unread; the connection ends"));
    std::vector<Interop::Packet> packets;
    InterfaceContract::Bool finished;
    ASSERT_EQ(connection->tryRead(&finished, InterfaceContract::vectorOut(packets)),
              InterfaceContract::S_OK_RESULT);
    EXPECT_FALSE(static_cast<bool>(finished));
    EXPECT_EQ(packets.size(), fit) << "what fitted is still read";
    ASSERT_EQ(connection->tryRead(&finished, InterfaceContract::vectorOut(packets)),
              InterfaceContract::S_OK_RESULT);
    EXPECT_TRUE(static_cast<bool>(finished));
    InterfaceContract::Bool written(true);
    connection->write(Interop::Packet{0, payload.data(), 255}, &written);
    EXPECT_FALSE(static_cast<bool>(written));
}
