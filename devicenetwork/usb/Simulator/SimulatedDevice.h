#pragma once

#include "usb/Simulator/DeviceLink.h"
#include "usb/Simulator/SimulatedNode.h"
#include "usb/Simulator/SimulatorConfig.h"
#include "usb/Simulator/SimulatorRecorder.h"
#include "usb/UsbDeviceImpl.h"

#include "Parallel/WorkQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace OndrixUsbLibrary::Simulator {

class SimulatedDevice;

// Where a device is attached: a re-enumeration takes it off the bus and puts it back under a new
// path.
class DeviceHost {
public:
    virtual void leave(SimulatedDevice& device) = 0;
    virtual void comeBack(const std::shared_ptr<SimulatedDevice>& device) = 0;

protected:
    ~DeviceHost() = default;
};

// A tracking device behind the USB seam. Each open starts a link session: the device sends a
// zero-length transfer and a Connect per node, drops the host's bytes until the host's first
// zero-length transfer, and then answers the host's packets. Its nodes run on a thread of the
// device's own, in the order the host's bytes and the test's requests arrive.
class SimulatedDevice : public std::enable_shared_from_this<SimulatedDevice> {
public:
    explicit SimulatedDevice(DeviceConfig config);
    ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    const DeviceConfig& config() const { return m_config; }
    Recorder& recorder() { return m_recorder; }
    // The configured product id, or the bootloader's while the device runs it.
    uint16_t productId() const { return m_productId.load(); }
    // The host that re-attaches the device when it reboots (null: it only leaves). Waits for a
    // reboot step that uses the previous host.
    void setHost(DeviceHost* host);

    // A new link session; the previous session's transfers fail. Throws while unplugged.
    std::unique_ptr<UsbDeviceImpl> open();
    // The device leaves the bus: the session's transfers fail, opens fail until plugIn().
    void unplug();
    void plugIn();
    // The current session's reads fail as a broken link would; the device stays attached and a
    // new open starts afresh.
    void failReads();

    // Test requests, carried out on the device's thread in order with the host's bytes.
    void disconnectNode(uint8_t address);
    // Connect again (after disconnectNode).
    void connectNode(uint8_t address);
    // Finished for the node's running task.
    void endTask(uint8_t address);
    // A packet outside every protocol rule, as the device's framing writes it.
    void sendPacket(uint8_t address, uint8_t kind, const Bytes& payload);
    void setNodeFaults(uint8_t address, const NodeFaults& faults);
    void setDeviceFaults(const DeviceFaults& faults);
    // For the next switch into the bootloader.
    void setBootloader(const BootloaderConfig& bootloader);

    // The NodeUid the host gave the node in this session, if any.
    std::optional<uint64_t> nodeUid(uint8_t address);
    std::vector<std::pair<std::string, Bytes>> properties(uint8_t address);
    // Waits until the device's thread has carried out everything queued so far.
    void settle();

    // For the USB side.
    struct Session;
    std::unique_ptr<IAsyncResult> startRead(const std::shared_ptr<Session>& session, uint8_t* buffer,
                                            uint32_t size);
    uint32_t hostWrite(const std::shared_ptr<Session>& session, const uint8_t* data, uint32_t size);
    void closeSession(const std::shared_ptr<Session>& session);

private:
    class Link;

    void post(std::function<void()> work);
    template <class T> T query(std::function<T()> work);
    // Sleeps on the device's thread; false when the device is being destroyed.
    bool pause(std::chrono::milliseconds time);

    void startSession(uint64_t number);
    void onHostBytes(uint64_t number, const Bytes& bytes);
    void send(uint8_t address, uint8_t kind, const Bytes& payload, std::chrono::milliseconds delay);
    void flush();
    void queueTransfer(Bytes transfer);
    void endSessionLocked(Session& session, const std::string& failure);
    SimulatedNode* node(uint8_t address);
    void rebootIntoBootloader(uint8_t address);
    void rebootIntoApplication(const std::string& version);
    // Leaves the bus after `delay` (once the host has read what the device sent), applies `change`
    // on the device's thread, and comes back when asked, on a thread of its own that holds the
    // device from its leave until it is back (or, not coming back, until its last step).
    void reboot(std::function<void()> change, bool comeBack, std::chrono::milliseconds delay);
    void waitUntilSent();

    DeviceConfig m_config;
    Recorder m_recorder;
    std::unique_ptr<Link> m_link;
    uint16_t m_maxPacketSize = 512;

    // The USB side: the current session (its reads and transfers live in its queue).
    std::mutex m_ioMutex;
    std::shared_ptr<Session> m_session;
    uint64_t m_sessionCount = 0;
    bool m_unplugged = false;
    DeviceFaults m_ioFaults;

    // The device's thread: the running job finishes at destruction, queued ones are dropped.
    OndrixFramework::WorkQueue m_work{1, OndrixFramework::WorkQueue::OnStop::DropQueued};

    // Device state, touched on the device's thread only.
    std::vector<std::unique_ptr<SimulatedNode>> m_nodes;
    DeviceLinkReader m_reader;
    DeviceLinkWriter m_writer;
    std::mt19937 m_random;
    uint64_t m_currentSession = 0;
    bool m_hostSynchronised = false;
    bool m_readerBroken = false;
    bool m_faultPacketsSent = false;
    DeviceFaults m_faults;
    BootloaderConfig m_bootloader;
    // While the bootloader runs: the application's nodes, and the address of the one switched.
    std::vector<std::unique_ptr<SimulatedNode>> m_applicationNodes;
    uint8_t m_switchedAddress = 0;
    bool m_rebooting = false;

    std::atomic<uint16_t> m_productId;
    std::mutex m_hostMutex;
    DeviceHost* m_host = nullptr;

    std::thread m_rebootThread;
};

} // namespace OndrixUsbLibrary::Simulator
