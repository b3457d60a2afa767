/*
 * Represents one device node from its connect response to its end: it collects the announced
 * tasks, enters the node table when they are complete, and runs one task at a time. The on...
 * handlers take in what the device reports, while startTask and stopTask send the launch handshake
 * and wait on m_statusQueue for the answer those handlers put there. m_taskMutex guards the
 * current task and its stream lists, m_linkMutex the way out to the device, and m_cacheMutex the
 * properties, which are read from the device once, before the first task or property request.
 */
#include "nodes/VirtualDevice.h"

#include "link/StreamBlender.h"
#include "logging/CallGuard.h"
#include "nodes/DeviceBox.h"
#include "nodes/TaskContext.h"
#include "properties/PropertyCotask.h"
#include "tasks/Timeouts.h"

#include <Ondrix/DeviceNetwork/TaskIds.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Ondrix::DeviceNetwork {

namespace {

// The payload is the task id followed by the status byte at its fixed offset; bytes not written
// stay zero.
std::array<uint8_t, kControlPayloadSizes[kindByte(PacketKind::StatusTask)]> statusPayload(const TaskId& task,
                                                                                          TaskStatus status) {
    std::array<uint8_t, kControlPayloadSizes[kindByte(PacketKind::StatusTask)]> payload{};
    std::memcpy(payload.data(), &task, sizeof task);
    payload[kStatusTaskStatusOffset] = static_cast<uint8_t>(status);
    return payload;
}

// A device that lists keys without end (or one key at every index) must not hold the load for
// ever; past this many keys the load ends with what it has.
constexpr uint32_t kMaxPropertyKeys = 65536;

} // namespace

VirtualDevice::VirtualDevice(InteropVersion version, uint8_t depth, NodeUid nodeUid, OutgoingStream& outgoing,
                             InterfaceContract::InterfacedObjectRef<DeviceBox> deviceBox,
                             std::weak_ptr<PhysicalDevice> physicalDevice)
    : m_version(version), m_depth(depth), m_nodeUid(nodeUid), m_outgoing(&outgoing),
      m_physicalDevice(std::move(physicalDevice)), m_deviceBox(std::move(deviceBox)), m_log(nodeUid) {}

// The node table and a running task's context both hold counted references to the node, so neither
// refers to it any more when this runs.
VirtualDevice::~VirtualDevice() {
    m_log.trace("destroyed virtual device");
    closeNode();
}

void VirtualDevice::onConnectResponse(uint64_t sessionId, NodeUid parentUid, uint32_t promisedTaskCount) {
    m_promisedTaskCount = promisedTaskCount;
    m_parentUid = parentUid;
    // Stored last: a thread that sees the new session id through this atomic also sees the task
    // count and parent written before it.
    m_sessionId.store(sessionId);
    m_log.debug("Connect response: session id = 0x{:X} parent id 0x{:X} tasks {}", sessionId, parentUid,
                promisedTaskCount);
}

void VirtualDevice::onSupportedTask(const TaskId& task) {
    if (!isConnected()) {
        m_log.trace("Supported task before connect");
        return;
    }
    m_log.debug("Supported task: {}", task);
    {
        std::lock_guard<std::mutex> lock(m_tasksMutex);
        // With three tasks promised, A, B, B, C completes the node at C: the second B is dropped
        // as a duplicate and does not count. Anything after C is refused here.
        if (m_supportedTasks.size() >= m_promisedTaskCount) {
            m_log.error("This taskId {} overflow promisedCount", task);
            return;
        }
        if (std::find(m_supportedTasks.begin(), m_supportedTasks.end(), task) != m_supportedTasks.end()) {
            m_log.error("Receive already handled taskId {}", task);
            return;
        }
        m_supportedTasks.push_back(task);
    }
    // The lock is released first because isComplete takes it again. Only an accepted task gets
    // this far, so a repeated or surplus one cannot enter the node a second time.
    if (isComplete()) {
        m_log.debug("Node receive all tasks");
        m_deviceBox->addNode(*this);
    }
}

// A promise of zero tasks never counts as complete, and the session id must still equal the node's
// uid, which closeNode ends by storing 0.
bool VirtualDevice::isComplete() const {
    std::lock_guard<std::mutex> lock(m_tasksMutex);
    return m_promisedTaskCount > 0 && m_supportedTasks.size() == m_promisedTaskCount &&
           m_sessionId.load() == m_nodeUid;
}

std::vector<TaskId> VirtualDevice::supportedTasks() const {
    std::lock_guard<std::mutex> lock(m_tasksMutex);
    return m_supportedTasks;
}

bool VirtualDevice::supportsTask(const TaskId& task) const {
    std::lock_guard<std::mutex> lock(m_tasksMutex);
    return std::find(m_supportedTasks.begin(), m_supportedTasks.end(), task) != m_supportedTasks.end();
}

void VirtualDevice::onStatusTask(const TaskId& task, uint8_t status) {
    if (!isConnected()) {
        m_log.trace("Status task before connect");
        return;
    }
    m_log.debug("Task {} status: {}", task, static_cast<TaskStatus>(status));
    // Declared outside the locked block so that the caller's receiver is released after
    // m_taskMutex; its last release may run code that calls back into this node.
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> ended;
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        // Run and Fail answer a waiting launch with 1 and 0. Finished answers nobody; it ends the
        // current task. Other values are ignored.
        switch (static_cast<TaskStatus>(status)) {
        case TaskStatus::Run:
            notifyTaskStatusLocked(1);
            break;
        case TaskStatus::Fail:
            notifyTaskStatusLocked(0);
            break;
        case TaskStatus::Finished:
            // The stop's own Finished ends nothing: the stopped task's Finished came before it.
            if (task != StopTaskId)
                ended = finishCurrentTaskLocked();
            break;
        default:
            break;
        }
    }
}

void VirtualDevice::onBroadcast(const StreamBlock& block) {
    if (!isConnected()) {
        m_log.trace("Broadcast before connect");
        return;
    }
    m_log.trace("Rx broadcast: {}", block);
    // The lists grow here on the announcing side while launch copies them and writeTaskPacket
    // searches them, so all three hold the task lock.
    std::lock_guard<std::mutex> lock(m_taskMutex);
    (block.hostWrites() ? m_writeList : m_readList).push_back(block);
}

void VirtualDevice::onData(uint8_t type, const uint8_t* payload, uint32_t size) {
    if (!isConnected()) {
        m_log.trace("Data before connect");
        return;
    }
    m_log.trace("Rx packet Id={}; Size={}", type, size);
    // memcpy needs valid pointers even for zero bytes, and an empty packet may come without a
    // payload.
    if (size > 0)
        std::memcpy(m_receiveBuffer.data(), payload, size);
    // The receiver is fetched under the lock but called without it, so it may send a packet from
    // inside its callback; writeTaskPacket would otherwise block on the same mutex.
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> receiver;
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        if (m_currentTask)
            receiver = m_currentTask->fromDevice();
    }
    if (!receiver) {
        m_log.error("No reader for Id={}; Size={}", type, size);
        return;
    }
    const int32_t code = receiver->receivePacket(Interop::Packet{type, m_receiveBuffer.data(), size});
    // A packet one receiver cannot take must not end the link of every node of the device.
    if (code != InterfaceContract::S_OK_RESULT) {
        try {
            InterfaceContract::checkResult(receiver, code);
        } catch (const std::exception& e) {
            m_log.error("Receiver refused packet Id={}; Size={}; Error {}", type, size, e.what());
        }
    }
}

InterfaceContract::InterfacePtr<Interop::IDataReceiver>
VirtualDevice::startTask(const TaskId& task,
                         InterfaceContract::InterfacePtr<Interop::IDataReceiver> fromDevice) {
    // Loading the cache starts the property task through this same method. That inner call finds
    // the state already Loading, gets no claim and goes straight on, so there is no recursion. A
    // failed load fails this start only; later starts skip the load.
    if (claimCacheLoad()) {
        const bool loaded = loadPropertiesCache();
        finishCacheLoad();
        if (!loaded)
            return {};
    }
    if (!supportsTask(task))
        return {};
    auto context = InterfaceContract::makeInterfaced<TaskContext>(
        task, InterfaceContract::InterfacedObjectRef<VirtualDevice>(this), std::move(fromDevice));
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        if (m_currentTask) {
            // Without this mark the context's destructor would send a stop to the device and end
            // the task that is already running.
            context->markStopped();
            return {};
        }
        // Set before the launch so that a second start is refused at once and data arriving before
        // launch returns finds its receiver. The pointer is not counted: the context already holds
        // the node, and a counted one back would keep both alive for ever.
        m_currentTask = context.get();
        m_deviceBox->bumpUpdateId();
    }
    context->holdDevice(physicalDevice());
    if (launch(task))
        return static_cast<InterfaceContract::LifeTimeController<0>*>(context.get())
            ->asInterface<Interop::IDataReceiver>();
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        // Finished or the node's end may have cleared the task during the launch, and another
        // start may have put its own context here, which must stay.
        if (m_currentTask == context.get())
            m_currentTask = nullptr;
        m_deviceBox->bumpUpdateId();
    }
    // The device never ran this task, so the destructor must not send a stop for it.
    context->markStopped();
    context->releaseDevice();
    return {};
}

bool VirtualDevice::hasCurrentTask() const {
    std::lock_guard<std::mutex> lock(m_taskMutex);
    return m_currentTask != nullptr;
}

// Serves both starting and stopping, as a stop is the launch of StopTaskId: send Created, wait for
// the answer, echo the streams the host writes, then send Run. True means the last packets were
// queued, not that the device has handled them.
bool VirtualDevice::launch(const TaskId& task) {
    const auto launchLog = callLog([this](const char* text) { m_log.error("Launch task. Error {}", text); },
                                   [this] { m_log.error("Launch task. Unknown error"); });
    return guardCall(launchLog, false, [&] {
        {
            // An answer that came after an earlier launch gave up must not answer this one.
            std::lock_guard<std::mutex> lock(m_taskMutex);
            m_statusQueue.clear();
            // The Fail that the node's end left may be the one just cleared, and no answer comes
            // after it: a launch on an ended node (a stop as its device leaves) answers at once.
            if (!isConnected())
                return false;
        }
        const auto created = statusPayload(task, TaskStatus::Created);
        if (!push(kindByte(PacketKind::StatusTask), created.data(), static_cast<uint32_t>(created.size())))
            return false;
        const auto waitLimit = timeouts().launch;
        uint8_t answer = 0;
        // No task lock is held while waiting: onStatusTask needs it to deliver the answer, and
        // holding it would turn each launch into a timeout.
        if (!m_statusQueue.popFor(answer, waitLimit)) {
            m_log.error("Launch task. Error {}",
                        fmt::format("no answer from the device within {} ms", waitLimit.count()));
            return false;
        }
        // 0 comes from a Fail or from closeNode.
        if (answer == 0)
            return false;
        // Copied after the answer, so the streams to echo are those announced by then, and the
        // pushes below run without the task lock.
        std::vector<StreamBlock> writeList, readList;
        {
            std::lock_guard<std::mutex> lock(m_taskMutex);
            writeList = m_writeList;
            readList = m_readList;
        }
        m_log.debug("Launched {} WriteList size = {}; ReadList size = {}", task, writeList.size(),
                    readList.size());
        // The echoes and Run go out in that order, queued together.
        std::vector<std::array<uint8_t, StreamBlock::kWireSize>> echoes(writeList.size());
        // These packets point into echoes, which therefore gets its full size up front; growing it
        // would move the arrays and leave the pointers dangling.
        std::vector<OutgoingPacket> packets;
        for (std::size_t i = 0; i < writeList.size(); ++i) {
            // Only bit 31 stays: the echo registers the stream as one the host writes.
            const StreamBlock& block = writeList[i];
            // Flags of 0x80000005, for example, go back as 0x80000000.
            StreamBlock{block.id, block.size, block.flags & StreamBlock::kStateFlag}.toBytes(
                echoes[i].data());
            packets.push_back({kindByte(PacketKind::Broadcast), echoes[i].data(), StreamBlock::kWireSize});
        }
        const auto run = statusPayload(task, TaskStatus::Run);
        packets.push_back({kindByte(PacketKind::StatusTask), run.data(), static_cast<uint32_t>(run.size())});
        // Three write streams make four packets; if the link takes fewer than four, the launch has
        // failed.
        return push(packets.data(), packets.size()) == packets.size();
    });
}

// On success the device's own Finished has ended the task through onStatusTask, and the result is
// empty. If the stop gets no answer, is refused or cannot be sent, the task is ended here, so the
// host side does not stay busy. The caller releases the returned receiver after its own locks.
InterfaceContract::InterfacePtr<Interop::IDataReceiver> VirtualDevice::stopTask() {
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> ended;
    guardCall(callLog([this](const char* text) { m_log.error("VirtualDevice::stopTask Error = {}", text); },
                      [this] { m_log.error("VirtualDevice::stopTask Unknown Error"); }),
              [&] {
                  if (!launch(StopTaskId)) {
                      std::lock_guard<std::mutex> lock(m_taskMutex);
                      ended = finishCurrentTaskLocked();
                  }
                  m_log.info("VirtualDevice::stopTask");
              });
    return ended;
}

void VirtualDevice::writeTaskPacket(const Interop::Packet& packet) {
    // Held through the push, so the task cannot end between the check and the sending.
    std::lock_guard<std::mutex> lock(m_taskMutex);
    if (!m_currentTask)
        throw Interop::WriteBufferOverflowException();
    // Type and size must both match a stream the device announced: with stream 4 of 16 bytes
    // listed, a packet of type 4 and 12 bytes is refused.
    const bool listed = std::any_of(m_writeList.begin(), m_writeList.end(), [&](const StreamBlock& block) {
        return block.id == packet.type && block.size == packet.size;
    });
    if (!listed) {
        m_log.error("Try write wrong packet({} size {})", packet.type, packet.size);
        throw Interop::WriteBufferOverflowException();
    }
    // Data kinds start at kFirstDataKind, so type 0 is sent as that kind and type 3 as the one
    // three above it.
    if (!push(static_cast<uint8_t>(kFirstDataKind + packet.type), packet.data, packet.size))
        throw Interop::WriteBufferOverflowException();
}

void VirtualDevice::endTaskOf(const TaskContext& context) {
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> ended;
    std::lock_guard<std::mutex> lock(m_taskMutex);
    // Compared by address, as the node may already run a later task that the dying context must
    // not end.
    if (m_currentTask == &context)
        ended = finishCurrentTaskLocked();
}

// The caller holds m_taskMutex and must let the returned receiver go only after unlocking. Without
// a current task it does nothing, so the several ways a task can end may overlap.
InterfaceContract::InterfacePtr<Interop::IDataReceiver> VirtualDevice::finishCurrentTaskLocked() {
    if (!m_currentTask)
        return {};
    m_log.debug("Close current task");
    TaskContext* context = m_currentTask;
    m_currentTask = nullptr;
    deviceNetworkLogger().info("TaskContext::onTaskFinished()");
    // finish takes only the context's receiver lock. Its write lock is taken before m_taskMutex
    // when a packet is sent, so taking it here would reverse the order and could deadlock.
    auto receiver = context->finish();
    m_deviceBox->bumpUpdateId();
    // The next task announces its own streams; leftovers would let packets of the old layout
    // through.
    m_writeList.clear();
    m_readList.clear();
    return receiver;
}

void VirtualDevice::notifyTaskStatusLocked(uint8_t value) {
    if (m_statusQueue.push(value))
        m_log.debug("Notify task status from device");
    else
        m_log.error("Nobody wait response from task");
}

bool VirtualDevice::push(uint8_t kind, const uint8_t* payload, uint32_t size) {
    // Once detachFromLink returns, no push is still using the stream, and later ones report
    // failure or 0 packets instead of reaching it.
    std::lock_guard<std::mutex> lock(m_linkMutex);
    return m_outgoing != nullptr && m_outgoing->push(kind, payload, size);
}

std::size_t VirtualDevice::push(const OutgoingPacket* packets, std::size_t count) {
    std::lock_guard<std::mutex> lock(m_linkMutex);
    return m_outgoing != nullptr ? m_outgoing->push(packets, count) : 0;
}

void VirtualDevice::closeNode() {
    // A second call stops here, because the first one sets the session id to 0.
    if (!isComplete())
        return;
    // A launch waiting for the device's answer ends as failed.
    m_statusQueue.push(0);
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> ended;
    std::lock_guard<std::mutex> lock(m_taskMutex);
    ended = finishCurrentTaskLocked();
    // Covers a launch that cleared the queue after the first 0 was pushed. Launch clears it and
    // checks the connection under this same lock, so it either finds this 0 or sees the session
    // closed.
    notifyTaskStatusLocked(0);
    m_sessionId.store(0);
}

void VirtualDevice::detachFromLink() {
    std::lock_guard<std::mutex> lock(m_linkMutex);
    m_outgoing = nullptr;
    m_physicalDevice.reset();
}

// Null once the link is detached or the device is gone.
std::shared_ptr<PhysicalDevice> VirtualDevice::physicalDevice() const {
    std::lock_guard<std::mutex> lock(m_linkMutex);
    return m_physicalDevice.lock();
}

// True for the first caller only, who must then load and call finishCacheLoad, or waiters stay in
// Loading until their time runs out.
bool VirtualDevice::claimCacheLoad() {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    if (m_cacheState != CacheState::NotLoaded)
        return false;
    m_cacheState = CacheState::Loading;
    return true;
}

void VirtualDevice::finishCacheLoad() {
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        // Also set after a failed load, so waiters wake and the load is not tried again.
        m_cacheState = CacheState::Loaded;
    }
    m_cacheChanged.notify_all();
}

void VirtualDevice::noteCacheProgress() {
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        ++m_cacheProgress;
    }
    m_cacheChanged.notify_all();
}

bool VirtualDevice::waitForCacheLoad() {
    // The limit applies to each step, not to the whole load. With limits of 2 s and 5 s, ten
    // replies 4 s apart are all waited for, while 5 s without one returns false. The larger limit
    // is used because a load consists of a launch and then replies.
    const auto limit = std::max(timeouts().propertyReply, timeouts().launch);
    std::unique_lock<std::mutex> lock(m_cacheMutex);
    while (m_cacheState == CacheState::Loading) {
        const uint64_t progress = m_cacheProgress;
        if (!m_cacheChanged.wait_for(lock, limit, [&] {
                return m_cacheState != CacheState::Loading || m_cacheProgress != progress;
            }))
            return false;
    }
    return true;
}

bool VirtualDevice::loadPropertiesCache() {
    // A node without the property task counts as loaded, with an empty cache.
    if (!supportsTask(PropertyManagerTaskId))
        return true;
    namespace PropertyManager = Tasks::Default::PropertyManager;
    PropertyManager::Cotask* cotask = nullptr;
    // No cache setter: the walk itself writes nothing into the cache through the cotask's sets.
    auto task = PropertyManager::makePropertyCotask(
        {},
        [this](InterfaceContract::InterfacePtr<Interop::IDataReceiver> receiver) {
            return startTask(PropertyManagerTaskId, std::move(receiver));
        },
        &cotask);
    if (!task)
        return false;
    // The launch is over, so waiters get a full limit for the first reply.
    noteCacheProgress();
    cotask->setReplyObserver([this] { noteCacheProgress(); });
    const auto loadLog =
        callLog([this](const char* text) { m_log.error("Load properties cache Error {}", text); },
                [this] { m_log.error("Load properties cache Unknown Error"); });
    return guardCall(loadLog, false, [&] {
        // Keys are read by index until an empty one: with two keys, index 2 comes back empty and
        // ends the walk.
        for (uint32_t index = 0; index < kMaxPropertyKeys; ++index) {
            const std::string key = cotask->readKey(index);
            if (key.empty())
                return true;
            std::vector<uint8_t> value = cotask->readValue(key);
            // Locked only for the insert, since the reply observer takes this mutex during the
            // reads. A value stored by setCachedProperty before this point also stays, as emplace
            // does not overwrite.
            std::lock_guard<std::mutex> lock(m_cacheMutex);
            // A key listed twice keeps the value read first.
            m_propertiesCache.emplace(key, std::move(value));
        }
        m_log.error("Load properties cache: more than {} keys; the rest is not read", kMaxPropertyKeys);
        return true;
    });
}

// The first caller loads the cache itself; others wait while it makes progress. After a failed
// load, later calls search what was read and report a missing key as not existing.
std::vector<uint8_t> VirtualDevice::getCachedProperty(const std::string& key) {
    if (claimCacheLoad()) {
        const bool loaded = loadPropertiesCache();
        finishCacheLoad();
        if (!loaded)
            throw std::runtime_error("Error by loading properties cache");
    } else if (!waitForCacheLoad()) {
        throw std::runtime_error("Error by loading properties cache");
    }
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    const auto found = m_propertiesCache.find(key);
    if (found == m_propertiesCache.end())
        throw std::runtime_error("Property " + key + " doesn't exist");
    // Returned as a copy made under the lock, so a later set cannot change it.
    return found->second;
}

// Replaces an existing value and neither starts a load nor waits for one.
void VirtualDevice::setCachedProperty(const std::string& key, std::vector<uint8_t> value) {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_propertiesCache[key] = std::move(value);
}

} // namespace Ondrix::DeviceNetwork
