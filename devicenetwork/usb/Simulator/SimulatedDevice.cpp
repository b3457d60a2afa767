/*
 * Plays a USB device in memory: a host write is copied and posted to m_work, where the reader
 * splits it into packets for the nodes, whose answers collect in the writer until flush cuts them
 * into transfers for the session's read queue. Nodes, reader and writer belong to that posted
 * work, while the session, the unplugged flag and m_ioFaults are shared with host threads under
 * m_ioMutex. Each open starts a numbered session, and work left from an earlier one is dropped by
 * that number. A reboot runs on its own thread, which takes the device off the bus, posts the
 * exchange of nodes and brings it back.
 */
#include "usb/Simulator/SimulatedDevice.h"

#include "usb/InTransferQueue.h"
#include "usb/UsbFailure.h"

#include <algorithm>
#include <future>
#include <stdexcept>

namespace OndrixUsbLibrary::Simulator {

// The number lets posted work tell whether it still concerns the current session. The queue is
// shared because a handle can outlast its session, which then fails that handle's reads and writes
// without touching a newer one.
struct SimulatedDevice::Session {
    explicit Session(uint64_t n) : number(n), in(InTransferQueue::create()) {}
    const uint64_t number;
    const std::shared_ptr<InTransferQueue> in;
};

// What the nodes see of their device.
class SimulatedDevice::Link final : public NodeLink {
public:
    explicit Link(SimulatedDevice& device) : m_device(device) {}
    void send(uint8_t address, uint8_t kind, const Bytes& payload, std::chrono::milliseconds delay) override {
        m_device.send(address, kind, payload, delay);
    }
    std::optional<uint64_t> uidOf(uint8_t address) const override {
        SimulatedNode* node = m_device.node(address);
        return node ? node->uid() : std::nullopt;
    }
    Recorder& recorder() override { return m_device.m_recorder; }
    // Sends the faulty packets at most once a session, since startSession clears the flag. Kind 45
    // is data of stream 29, the highest the reader's table holds, and kind 46 lies just past the
    // data kinds. Both only enter the writer and leave with the next flush.
    void supportedTasksSent() override {
        SimulatedDevice& d = m_device;
        if (d.m_faultPacketsSent || d.m_nodes.empty())
            return;
        d.m_faultPacketsSent = true;
        const uint8_t address = d.m_nodes.front()->address();
        if (d.m_faults.unregisteredDataKind)
            d.m_writer.write(address, Wire::FirstData + 29, Bytes(4, 0x29));
        if (d.m_faults.kind46)
            d.m_writer.write(address, 46, {});
    }
    std::chrono::milliseconds deviceReplyDelay() const override { return m_device.m_faults.replyDelay; }
    void switchToBootloader(uint8_t address) override { m_device.rebootIntoBootloader(address); }
    void firmwareAccepted(const std::string& version) override { m_device.rebootIntoApplication(version); }
    BootloaderFaults bootloaderFaults() const override { return m_device.m_bootloader.faults; }

private:
    SimulatedDevice& m_device;
};

namespace {

// One opened session of a simulated device, as the USB seam holds it.
class SimulatorDeviceImpl final : public UsbDeviceImpl {
public:
    SimulatorDeviceImpl(std::shared_ptr<SimulatedDevice> device,
                        std::shared_ptr<SimulatedDevice::Session> session)
        : m_device(std::move(device)), m_session(std::move(session)) {}
    ~SimulatorDeviceImpl() override { m_device->closeSession(m_session); }

    // The write is done before the result object exists, so a configured write pause holds up the
    // caller here and not in a later wait.
    std::unique_ptr<IAsyncResult> writeAsync(uint8_t, const uint8_t* data, uint32_t size) override {
        return std::make_unique<CompletedAsyncResult>(m_device->hostWrite(m_session, data, size));
    }
    std::unique_ptr<IAsyncResult> readAsync(uint8_t, uint8_t* buffer, uint32_t size) override {
        return m_device->startRead(m_session, buffer, size);
    }
    // Control transfers are ignored and complete at once with 0 bytes.
    std::unique_ptr<IAsyncResult> controlTransferAsync(uint8_t, uint8_t, uint8_t*, uint16_t, uint16_t,
                                                       uint16_t) override {
        return std::make_unique<CompletedAsyncResult>(0);
    }
    void close() override { m_device->closeSession(m_session); }
    std::vector<UsbInterfaceInfo> interfaces() const override { return m_device->config().interfaces; }

private:
    std::shared_ptr<SimulatedDevice> m_device;
    std::shared_ptr<SimulatedDevice::Session> m_session;
};

} // namespace

// The initialisers after the first read m_config and not the moved-from parameter, so m_config
// must be declared before the members they set up.
SimulatedDevice::SimulatedDevice(DeviceConfig config)
    : m_config(std::move(config)), m_link(std::make_unique<Link>(*this)), m_writer(m_config.compressHeaders),
      m_random(m_config.seed), m_faults(m_config.faults), m_bootloader(m_config.bootloader),
      m_productId(m_config.productId) {
    if (m_config.interfaces.empty())
        m_config.interfaces = bulkPairInterface(512);
    // The first bulk in endpoint of the first interface sets the largest transfer flush makes;
    // without a usable one m_maxPacketSize keeps its default.
    const auto& first = m_config.interfaces.front();
    if (!first.bulkIn.empty() && first.bulkIn.front().maxPacketSize > 0)
        m_maxPacketSize = first.bulkIn.front().maxPacketSize;
    // The faults are held twice: m_faults for posted work, m_ioFaults under m_ioMutex for
    // hostWrite, which runs on the host's thread.
    m_ioFaults = m_config.faults;
    for (const NodeConfig& node : m_config.nodes)
        m_nodes.push_back(std::make_unique<SimulatedNode>(node, *m_link));
}

SimulatedDevice::~SimulatedDevice() {
    // Stopped first so that pause returns false and a reboot thread still waiting out its delay
    // gives up instead of holding up the join.
    m_work.stop();
    if (m_rebootThread.joinable()) {
        // The reboot's own hold on the device can be the last one.
        if (m_rebootThread.get_id() == std::this_thread::get_id())
            m_rebootThread.detach();
        else
            m_rebootThread.join();
    }
    std::lock_guard<std::mutex> lock(m_ioMutex);
    if (m_session)
        endSessionLocked(*m_session, "device gone");
}

// The lock is also held while the host's leave and comeBack run. Once setHost(nullptr) has
// returned, the old host is not called again; calling setHost from inside either of them would
// deadlock.
void SimulatedDevice::setHost(DeviceHost* host) {
    std::lock_guard<std::mutex> lock(m_hostMutex);
    m_host = host;
}

std::unique_ptr<UsbDeviceImpl> SimulatedDevice::open() {
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> lock(m_ioMutex);
        if (m_unplugged)
            ONDRIX_USB_FAIL("OndrixUsbLibrary::Simulator::SimulatedDevice::open", "device unplugged");
        // The earlier handle stays valid as an object, but its session has ended.
        if (m_session)
            endSessionLocked(*m_session, "device opened again");
        session = std::make_shared<Session>(++m_sessionCount);
        m_session = session;
    }
    const uint64_t number = session->number;
    // Posted before the caller has the handle, so the session's start is queued ahead of any bytes
    // the host writes on it.
    post([this, number] { startSession(number); });
    // The device must already be owned by a shared_ptr. The handle shares that ownership and keeps
    // the device alive while it exists.
    return std::make_unique<SimulatorDeviceImpl>(shared_from_this(), session);
}

void SimulatedDevice::unplug() {
    std::lock_guard<std::mutex> lock(m_ioMutex);
    m_unplugged = true;
    if (m_session)
        endSessionLocked(*m_session, "device unplugged");
}

// Only allows opening again: the session that unplug ended stays ended, and the host needs a new
// one.
void SimulatedDevice::plugIn() {
    std::lock_guard<std::mutex> lock(m_ioMutex);
    m_unplugged = false;
}

// Ends the session without marking the device unplugged, so the host can open it again at once.
void SimulatedDevice::failReads() {
    std::lock_guard<std::mutex> lock(m_ioMutex);
    if (m_session)
        endSessionLocked(*m_session, "device stopped answering");
}

void SimulatedDevice::disconnectNode(uint8_t address) {
    post([this, address] {
        if (SimulatedNode* n = node(address))
            n->disconnect();
        // Nodes write into m_writer only, so without this the packets would stay there until some
        // later flush.
        flush();
    });
}

void SimulatedDevice::connectNode(uint8_t address) {
    post([this, address] {
        if (SimulatedNode* n = node(address))
            n->announce();
        flush();
    });
}

void SimulatedDevice::endTask(uint8_t address) {
    post([this, address] {
        if (SimulatedNode* n = node(address))
            n->endTask();
        flush();
    });
}

// The address needs no node and the kind is not checked, so a test can send packets that no node
// would.
void SimulatedDevice::sendPacket(uint8_t address, uint8_t kind, const Bytes& payload) {
    post([this, address, kind, payload] {
        m_writer.write(address, kind, payload);
        flush();
    });
}

void SimulatedDevice::setNodeFaults(uint8_t address, const NodeFaults& faults) {
    post([this, address, faults] {
        if (SimulatedNode* n = node(address))
            n->setFaults(faults);
    });
    // Waits until the change is in force before returning. It waits for the posted work, so it
    // must not be called from within it.
    settle();
}

void SimulatedDevice::setDeviceFaults(const DeviceFaults& faults) {
    {
        std::lock_guard<std::mutex> lock(m_ioMutex);
        m_ioFaults = faults;
    }
    post([this, faults] { m_faults = faults; });
    settle();
}

void SimulatedDevice::setBootloader(const BootloaderConfig& bootloader) {
    post([this, bootloader] { m_bootloader = bootloader; });
    settle();
}

std::optional<uint64_t> SimulatedDevice::nodeUid(uint8_t address) {
    return query<std::optional<uint64_t>>([this, address] {
        SimulatedNode* n = node(address);
        return n ? n->uid() : std::nullopt;
    });
}

std::vector<std::pair<std::string, Bytes>> SimulatedDevice::properties(uint8_t address) {
    return query<std::vector<std::pair<std::string, Bytes>>>([this, address] {
        SimulatedNode* n = node(address);
        return n ? n->config().properties : std::vector<std::pair<std::string, Bytes>>{};
    });
}

void SimulatedDevice::settle() {
    m_work.waitIdle();
}

void SimulatedDevice::post(std::function<void()> work) {
    m_work.post(std::move(work));
}

// The references captured stay valid because the caller blocks on the future until the work has
// run. Like settle, it must not be called from posted work, which would then wait for itself.
template <class T> T SimulatedDevice::query(std::function<T()> work) {
    std::promise<T> answer;
    std::future<T> future = answer.get_future();
    post([&] { answer.set_value(work()); });
    return future.get();
}

// False means the device is stopping, and callers then give up what they were doing.
bool SimulatedDevice::pause(std::chrono::milliseconds time) {
    return !m_work.waitForStop(time);
}

// The pointer lasts only until a reboot exchanges m_nodes, so it is looked up anew in each piece
// of posted work and not kept.
SimulatedNode* SimulatedDevice::node(uint8_t address) {
    for (const auto& n : m_nodes)
        if (n->address() == address)
            return n.get();
    return nullptr;
}

// The request arrives through the link, possibly from a node that is still handling a packet, so
// m_nodes is not touched here; the exchange is posted later by the reboot thread. A second request
// during a reboot and an unknown address are both ignored.
void SimulatedDevice::rebootIntoBootloader(uint8_t address) {
    SimulatedNode* from = node(address);
    if (m_rebooting || !from)
        return;
    m_rebooting = true;
    NodeConfig bootloader = bootloaderNode(from->config(), m_bootloader);
    m_recorder.record(
        [&](Recorder::Log& log) { log.timeline.push_back("switch " + std::to_string(address)); });
    reboot(
        [this, address, bootloader] {
            m_switchedAddress = address;
            // The application's nodes are set aside and not destroyed, so rebootIntoApplication
            // can bring the same objects back. A device without set-aside nodes is not in its
            // bootloader and ignores that call.
            m_applicationNodes = std::move(m_nodes);
            m_nodes.clear();
            m_nodes.push_back(std::make_unique<SimulatedNode>(bootloader, *m_link));
            m_productId = m_bootloader.productId;
        },
        !m_bootloader.neverBack, m_bootloader.leaveDelay);
}

void SimulatedDevice::rebootIntoApplication(const std::string& version) {
    if (m_rebooting || m_applicationNodes.empty())
        return;
    m_rebooting = true;
    reboot(
        [this, version] {
            m_nodes = std::move(m_applicationNodes);
            m_applicationNodes.clear();
            // New firmware starts from the configured settings.
            SimulatedNode* switched = node(m_switchedAddress);
            // Only the node that was switched gets new properties. They are the configured ones
            // with both version keys set: accepting "2.0" overwrites a configured "1.0", or adds
            // the key where the configuration has none. The other nodes return as they were.
            for (const NodeConfig& configured : m_config.nodes) {
                if (configured.address != m_switchedAddress || !switched)
                    continue;
                auto properties = configured.properties;
                for (const char* key : {"sys/FirmwareVersion", "sys/ImageVersion"}) {
                    auto it = std::find_if(properties.begin(), properties.end(),
                                           [&](const auto& entry) { return entry.first == key; });
                    const Bytes value(version.begin(), version.end());
                    if (it == properties.end())
                        properties.emplace_back(key, value);
                    else
                        it->second = value;
                }
                switched->setProperties(std::move(properties));
            }
            m_productId = m_config.productId;
        },
        true, std::chrono::milliseconds(0));
}

void SimulatedDevice::reboot(std::function<void()> change, bool comeBack, std::chrono::milliseconds delay) {
    // Moves the answer that led to the reboot from the writer into the session's queue, where
    // waitUntilSent can see it.
    flush();
    // A previous reboot's thread has done its last step: the device came back since.
    if (m_rebootThread.joinable())
        m_rebootThread.join();
    m_rebootThread = std::thread([this, change = std::move(change), comeBack, delay] {
        if (delay.count() > 0 && !pause(delay))
            return;
        waitUntilSent();
        // Off the bus the reboot is the device's owner: leaving drops the manager's reference,
        // and the network drops its handle as soon as it sees the device gone (or as soon as the
        // last task on it lets go), so any other hold can end while the steps below still use the
        // device, even inside the leave itself. Taken before the host lock: when this hold is the
        // last, the device goes after the unlock, on this thread, with nothing left to do.
        const std::shared_ptr<SimulatedDevice> self = weak_from_this().lock();
        if (!self)
            return; // being destroyed; the destructor joins this thread
        {
            std::lock_guard<std::mutex> lock(m_hostMutex);
            // Without a host the device only unplugs itself, and it stays off the bus unless a
            // host has been set by the time of the return below.
            if (m_host)
                m_host->leave(*this);
            else
                unplug();
        }
        m_recorder.record([](Recorder::Log& log) { log.timeline.push_back("left"); });
        // Posted so that the nodes are exchanged where they are used, not on this thread. The
        // settle after it makes sure the new nodes and product id are in place before the host
        // sees the device again; until the change is done, m_rebooting turns further requests
        // away.
        post([this, change] {
            change();
            m_rebooting = false;
        });
        settle();
        if (!comeBack)
            return;
        std::lock_guard<std::mutex> lock(m_hostMutex);
        if (!m_host)
            return;
        m_recorder.record([this](Recorder::Log& log) {
            log.timeline.push_back("attached " + std::to_string(m_productId.load()));
        });
        m_host->comeBack(self);
    });
}

void SimulatedDevice::waitUntilSent() {
    // A device that reboots after answering must not take its answer with it: the host's reads are
    // queued ahead, so this waits a moment at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        std::shared_ptr<Session> session;
        {
            // Only the pointer is copied under the lock, anew each round, so host threads are not
            // held up and a session opened meanwhile is the one waited for.
            std::lock_guard<std::mutex> lock(m_ioMutex);
            session = m_session;
        }
        if (!session || session->in->undelivered() == 0 || std::chrono::steady_clock::now() >= deadline)
            return;
        if (!pause(std::chrono::milliseconds(1)))
            return;
    }
}

// The number is set first because queueTransfer drops whatever does not match it. Both framing
// sides start afresh, as the host has no last address or announced streams yet. A silent device
// stops after the resets and sends not even its start of stream.
void SimulatedDevice::startSession(uint64_t number) {
    m_currentSession = number;
    m_reader.restart();
    m_writer.restart();
    m_hostSynchronised = false;
    m_readerBroken = false;
    m_faultPacketsSent = false;
    for (const auto& n : m_nodes)
        n->restartLink();
    if (m_faults.silent)
        return;
    if (m_faults.bytesBeforeSync) {
        // A node a host would see if it parsed before the device's start of stream.
        DeviceLinkWriter early(false);
        early.write(99, Wire::Connect, {5, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0});
        queueTransfer(early.take());
    }
    // The empty transfer is the start of stream. It is queued directly because flush makes no
    // transfer when there are no bytes.
    queueTransfer({});
    for (const auto& n : m_nodes)
        n->announce();
    flush();
}

// An empty transfer is the host's own start of stream, and bytes before it are dropped. Once the
// reader has failed, the rest of the session is ignored, as packet borders are lost; startSession
// clears that state.
void SimulatedDevice::onHostBytes(uint64_t number, const Bytes& bytes) {
    if (number != m_currentSession)
        return;
    if (bytes.empty()) {
        m_hostSynchronised = true;
        return;
    }
    if (!m_hostSynchronised || m_readerBroken || m_faults.silent)
        return;
    try {
        m_reader.feed(bytes.data(), bytes.size(),
                      [this](uint8_t address, uint8_t kind, const Bytes& payload) {
                          // Recorded before the node acts and whether or not the address has one,
                          // so the log holds every packet read.
                          m_recorder.record([&](Recorder::Log& log) {
                              log.packets.push_back({address, kind, payload});
                          });
                          if (SimulatedNode* n = node(address))
                              n->onHostPacket(kind, payload);
                      });
    } catch (const std::exception& e) {
        m_readerBroken = true;
        m_recorder.record([&](Recorder::Log& log) { log.protocolErrors.push_back(e.what()); });
    }
    // Also reached after a read error, so answers to the packets ahead of the bad byte still go
    // out.
    flush();
}

void SimulatedDevice::send(uint8_t address, uint8_t kind, const Bytes& payload,
                           std::chrono::milliseconds delay) {
    // Earlier packets are flushed before the wait so that only this one is late: with A written
    // and B delayed by 50 ms, A leaves now and B after the pause. The wait holds up the posted
    // work behind it, and a device that stops meanwhile drops the packet.
    if (delay.count() > 0) {
        flush();
        if (!pause(delay))
            return;
    }
    m_writer.write(address, kind, payload);
}

// Cuts by size without regard to packet borders: 1200 bytes at a maximum of 512 become 512, 512
// and 176. With splitTransfers each size is drawn from 1 to the maximum, by a generator started
// from the configured seed.
void SimulatedDevice::flush() {
    Bytes out = m_writer.take();
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t n = m_maxPacketSize;
        if (m_config.splitTransfers)
            n = std::uniform_int_distribution<std::size_t>(1, m_maxPacketSize)(m_random);
        n = std::min(n, out.size() - at);
        queueTransfer(Bytes(out.begin() + static_cast<std::ptrdiff_t>(at),
                            out.begin() + static_cast<std::ptrdiff_t>(at + n)));
        at += n;
    }
}

void SimulatedDevice::queueTransfer(Bytes transfer) {
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> lock(m_ioMutex);
        // Between an open and its startSession the two numbers differ: with session 2 open and 1
        // still current, what the nodes send belongs to session 1 and is dropped.
        if (!m_session || m_session->number != m_currentSession)
            return;
        session = m_session;
    }
    if (session->in->failure())
        return;
    // Recorded before delivery, which moves the bytes away and may let the host act on them.
    m_recorder.record([&](Recorder::Log& log) { log.deviceTransfers.push_back(transfer); });
    session->in->deliver(std::move(transfer));
}

std::unique_ptr<IAsyncResult> SimulatedDevice::startRead(const std::shared_ptr<Session>& session,
                                                         uint8_t* buffer, uint32_t size) {
    return session->in->read(buffer, size);
}

uint32_t SimulatedDevice::hostWrite(const std::shared_ptr<Session>& session, const uint8_t* data,
                                    uint32_t size) {
    DeviceFaults faults;
    {
        std::lock_guard<std::mutex> lock(m_ioMutex);
        faults = m_ioFaults;
    }
    // Slept outside the lock so that other threads can go on, and ahead of the failure check so
    // that a session ended during the pause fails this write.
    if (faults.writePause.count() > 0)
        std::this_thread::sleep_for(faults.writePause);
    if (const auto failure = session->in->failure())
        ONDRIX_USB_FAIL("OndrixUsbLibrary::Simulator::SimulatedDevice::write", *failure);
    // Copied because the posted work may run after the caller has reused its buffer.
    Bytes bytes(data, data + size);
    m_recorder.record([&](Recorder::Log& log) { log.hostTransfers.push_back(bytes); });
    post([this, number = session->number, bytes] { onHostBytes(number, bytes); });
    // A short write is only reported: all 64 bytes reach the device while the host is told 63. The
    // size test keeps an empty write at 0 instead of wrapping round.
    return faults.shortWrites && size > 0 ? size - 1 : size;
}

// Ends the session the handle was opened with, not m_session, so closing an old handle leaves a
// newer session running.
void SimulatedDevice::closeSession(const std::shared_ptr<Session>& session) {
    std::lock_guard<std::mutex> lock(m_ioMutex);
    endSessionLocked(*session, "device closed");
}

// The caller holds m_ioMutex. The session stays in m_session after it ends, so users go by its
// queue's failure and not by a null pointer.
void SimulatedDevice::endSessionLocked(Session& session, const std::string& failure) {
    session.in->fail(failure);
}

} // namespace OndrixUsbLibrary::Simulator
