/*
 * Keeps a list of opened USB devices in step with what the USB manager reports, and serves calls
 * on nodes, tasks and properties. Creation runs under a process-wide lock that keeps two networks
 * off the same device ids; the constructor then subscribes to the manager and does the first scan.
 * Node calls look their handle up in the device box, which is also handed to each opened device.
 * Failures inside guardCall are logged and mostly become an empty or neutral answer, while bad out
 * pointers throw to the caller. m_mutex guards the device list, and the live list has its own
 * mutex.
 */
#include "network/Network.h"

#include "logging/CallGuard.h"
#include "logging/Logging.h"
#include "nodes/DeviceBox.h"
#include "nodes/VirtualDevice.h"
#include "properties/PropertyCotask.h"
#include "tasks/BlockingIOStream.h"
#include "transport/PhysicalDevice.h"
#include <Ondrix/DeviceNetwork/IDataReceiver.h>
#include <Ondrix/DeviceNetwork/TaskIds.h>
#include <Ondrix/InterfaceContract/OutPointer.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace Ondrix::DeviceNetwork {

namespace {

// Every network that exists, so that two never claim the same USB device ids. Never destroyed.
struct LiveNetworks {
    // Held through the whole creation and the rest of a destructor, not just while the list is
    // read or changed.
    std::mutex mutex;
    // Plain pointers that own nothing: ~Network takes its own entry out before the object goes.
    std::vector<Network*> networks;
};

// Leaking the object keeps the mutex and list usable for a network released late in process exit.
LiveNetworks& liveNetworks() {
    static LiveNetworks* live = new LiveNetworks();
    return *live;
}

// Throws before the caller's pointer is dereferenced. It also checks the task pointers, which are
// input.
template <class T> void requireOut(T* pointer) {
    if (!pointer)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null out pointer");
}

} // namespace

Network::Network(std::vector<UsbDeviceId> deviceIds, OndrixUsbLibrary::AbstractUsbManager& usbManager)
    : m_deviceIds(std::move(deviceIds)), m_usbManager(usbManager),
      m_deviceBox(InterfaceContract::makeInterfaced<DeviceBox>()) {
    // Subscribed before the first scan, so a device that arrives during the scan is not missed. A
    // rescan running at the same time waits on m_mutex.
    m_usbManager.addObserver(this);
    try {
        rescanDevices();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so without this the
        // manager would keep a pointer to a dead observer.
        m_usbManager.removeObserver(this);
        throw;
    }
}

Network::~Network() {
    // First: no rescan starts after this, and one under way has finished.
    m_usbManager.removeObserver(this);
    LiveNetworks& live = liveNetworks();
    // Held to the end of the body, so createNetworkImpl cannot hand the same ids to a new network
    // until this one has let go of its devices.
    std::lock_guard<std::mutex> lock(live.mutex);
    live.networks.erase(std::remove(live.networks.begin(), live.networks.end(), this), live.networks.end());
    std::vector<std::shared_ptr<PhysicalDevice>> devices;
    {
        // The devices are only moved out under m_mutex; they are released below once it is
        // unlocked, so their teardown does not run with the list locked.
        std::lock_guard<std::mutex> rescan(m_mutex);
        devices.swap(m_physicalDevices);
    }
    devices.clear();
    deviceNetworkLogger().info("Release factory");
}

// Works in three steps: collect the paths present now, drop devices that are gone or stopped, then
// open paths without a device. Dropping comes before opening so that a stopped device can be
// replaced in the same pass. The lock covers all three, so concurrent rescans cannot open one path
// twice.
void Network::rescanDevices() {
    std::lock_guard<std::mutex> lock(m_mutex);
    Logger& log = deviceNetworkLogger();
    std::vector<std::string> paths;
    // An exception from getDevices leaves the method here, before the device list has been
    // touched.
    for (const UsbDeviceId& id : m_deviceIds) {
        for (std::string& path : m_usbManager.getDevices(id.vendorId, id.productId))
            paths.push_back(std::move(path));
    }
    for (auto it = m_physicalDevices.begin(); it != m_physicalDevices.end();) {
        const std::string path = (*it)->path();
        // Being present is not enough. A device still plugged in but no longer running is erased
        // too, and since its path is then unknown, the loop below opens it afresh.
        if (std::find(paths.begin(), paths.end(), path) != paths.end() && (*it)->isRunning()) {
            ++it;
            continue;
        }
        log.info("Removed device {}", path);
        it = m_physicalDevices.erase(it);
    }
    for (const std::string& path : paths) {
        // Checked against the growing list, so a path reported twice, say for a repeated id, is
        // opened once.
        const bool known = std::any_of(m_physicalDevices.begin(), m_physicalDevices.end(),
                                       [&](const auto& device) { return device->path() == path; });
        if (known)
            continue;
        // The guard is set per path, so one device that cannot be opened does not stop the others.
        // A failed path is not listed, and the next rescan tries it again.
        guardCall(
            callLog([&](const char* text) { log.error("Try add device path = {} error = {}", path, text); },
                    [&] { log.error("Try add device path = {} Unknown error", path); }),
            [&] {
                auto usb = std::make_shared<OndrixUsbLibrary::UsbDevice>(m_usbManager, path);
                m_physicalDevices.push_back(PhysicalDevice::open(usb, m_deviceBox, m_usbManager));
                log.info("Added device {}", path);
            });
    }
}

// Answers false for handle 0, for a node that says no, and when the lookup or the question fails.
bool Network::isTaskSupported(NodeHandle node, const TaskId& task) {
    if (node == 0)
        return false;
    // The optional tells a node's own "no" from no answer at all. A plain "no" returns false
    // without a log line; a failure stays empty, so the debug line below follows the error line.
    const std::optional<bool> supported =
        guardCall(callLog(
                      [&](const char* text) {
                          deviceNetworkLogger().error("nodeIsTaskSupported {} {} Error = {}",
                                                      HandleText{node}, task, text);
                      },
                      [&] {
                          deviceNetworkLogger().error("nodeIsTaskSupported {} {} Unknown Error",
                                                      HandleText{node}, task);
                      }),
                  std::optional<bool>(),
                  [&] { return std::optional<bool>(m_deviceBox->getNode(node)->supportsTask(task)); });
    if (supported)
        return *supported;
    deviceNetworkLogger().debug("Node {} is not supported {} task ", HandleText{node}, task);
    return false;
}

// Starts a task and returns the receiver for data going to the device; fromDevice takes the data
// coming back. An empty result covers a missing receiver, an unsupported task, a busy node and a
// failed start, and only the log tells the last three apart.
InterfaceContract::InterfacePtr<Interop::IDataReceiver>
Network::startTask(NodeHandle node, const TaskId& task,
                   InterfaceContract::InterfacePtr<Interop::IDataReceiver> fromDevice) {
    if (!fromDevice || !isTaskSupported(node, task))
        return {};
    Logger& log = deviceNetworkLogger();
    const auto launchLog = callLog(
        [&](const char* text) {
            log.error("Launch task {} on {} Node Error {}", task, HandleText{node}, text);
        },
        [&] { log.error("Launch task {} on {} Node Unknown Error", task, HandleText{node}); });
    using Receiver = InterfaceContract::InterfacePtr<Interop::IDataReceiver>;
    return guardCall(launchLog, Receiver(), [&]() -> Receiver {
        log.debug("Request Launch {} at {} Node", task, HandleText{node});
        auto device = m_deviceBox->getNode(node);
        // A busy node is refused before fromDevice is moved, so the receiver is released when this
        // method returns.
        if (device->hasCurrentTask()) {
            log.error("Node {} is busy.", HandleText{node});
            return {};
        }
        // A node can also decline by returning an empty receiver without throwing; that is logged
        // as an error and passed on as it is.
        auto toDevice = device->startTask(task, std::move(fromDevice));
        if (toDevice)
            log.info("Launched task {} on {} Node", task, HandleText{node});
        else
            log.error("Can't start task {} on {} Node ", task, HandleText{node});
        return toDevice;
    });
}

// Joins a caller and a device through one stream with two separately held sides: side 0 is the
// caller's connection, side 1 the receiver that the device writes to.
InterfaceContract::InterfacePtr<ISynchronousConnection> Network::startSynchronousTask(NodeHandle node,
                                                                                      const TaskId& task) {
    auto* stream = new BlockingIOStream();
    // Held through side 0 from here: if the start fails, both sides end and the stream goes.
    auto connection =
        static_cast<InterfaceContract::LifeTimeController<0>*>(stream)->asInterface<ISynchronousConnection>();
    auto receiver =
        static_cast<InterfaceContract::LifeTimeController<1>*>(stream)->asInterface<Interop::IDataReceiver>();
    auto toDevice = startTask(node, task, std::move(receiver));
    if (!toDevice)
        return {};
    // The way to the device exists only after a successful start. It is set before the connection
    // is returned, so the caller cannot use the stream without it. The raw pointer is still valid
    // because connection holds side 0.
    stream->setToDevice(std::move(toDevice));
    return connection;
}

// Returns copies made under the lock, so the result stays usable when a later rescan drops a
// device.
std::vector<std::string> Network::devicePaths() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> paths;
    for (const auto& device : m_physicalDevices)
        paths.push_back(device->path());
    return paths;
}

void Network::getUpdateId(uint32_t* updateId) {
    requireOut(updateId);
    *updateId = m_deviceBox->updateId();
}

void Network::getDeviceIds(InterfaceContract::ArrayOut<UsbDeviceId> ids) {
    InterfaceContract::writeOut(ids, m_deviceIds);
}

void Network::getNodes(InterfaceContract::ArrayOut<uint32_t> nodes) {
    // A failed listing reaches the caller as an empty list, the same as having no nodes. The write
    // below is outside the guard, so a failure there goes to the caller.
    const std::vector<NodeHandle> handles =
        guardCall(callLog([](const char* text) { deviceNetworkLogger().error("Get nodes Error {}", text); },
                          [] { deviceNetworkLogger().error("Get nodes Unknown Error"); }),
                  std::vector<NodeHandle>(), [&] { return m_deviceBox->handles(); });
    InterfaceContract::writeOut(nodes, handles);
}

void Network::nodeGetStatus(NodeHandle node, NodeStatus* status) {
    requireOut(status);
    *status = NodeStatus::Invalid;
    if (node == 0)
        return;
    // The status is assigned only after the node has answered, so a failure leaves the Invalid set
    // above.
    guardCall(callLog(
                  [&](const char* text) {
                      deviceNetworkLogger().error("GetStatus Node {} Error {}", HandleText{node}, text);
                  },
                  [&] { deviceNetworkLogger().error("GetStatus Node {} Unknown Error", HandleText{node}); }),
              [&] {
                  *status = m_deviceBox->getNode(node)->hasCurrentTask() ? NodeStatus::TaskRunning
                                                                         : NodeStatus::Idle;
              });
}

void Network::nodeIsTaskSupported(NodeHandle node, const TaskId* task, InterfaceContract::Bool* supported) {
    requireOut(task);
    requireOut(supported);
    *supported = isTaskSupported(node, *task);
}

// Handle 0 is not answered early here but goes to the device box like any other. When a
// std::exception is passed on, *parent keeps the value it had before the call.
void Network::nodeGetParent(NodeHandle node, NodeHandle* parent) {
    requireOut(parent);
    // A std::exception is passed on as the result code with its text; only other failures answer 0.
    *parent = guardCall(
        callLog(
            [&](const char* text) {
                deviceNetworkLogger().error("GetParent node {} Error = {}", HandleText{node}, text);
            },
            [&] { deviceNetworkLogger().error("GetParent node {} Unknown Error", HandleText{node}); },
            FailurePolicy{AfterFailure::Rethrow, AfterFailure::Answer}),
        NodeHandle{0}, [&] { return m_deviceBox->getParent(node); });
}

void Network::nodeGetPhysicalPath(NodeHandle node, InterfaceContract::ArrayOut<char> path) {
    // The device's absence is thrown inside the guard, so a dead node is logged by the same line
    // as a failed lookup and likewise gives an empty path.
    const std::string text = guardCall(
        callLog(
            [&](const char* what) {
                deviceNetworkLogger().error("GetPhysicalPath Node {} Error {}", HandleText{node}, what);
            },
            [&] { deviceNetworkLogger().error("GetPhysicalPath Node {} Unknown Error", HandleText{node}); }),
        std::string(), [&] {
            auto device = m_deviceBox->getNode(node)->physicalDevice();
            if (!device)
                throw std::runtime_error("Node is dead");
            return device->path();
        });
    InterfaceContract::writeOut(path, text);
}

void Network::nodeStartTask(NodeHandle node, const TaskId* task, Interop::IDataReceiver* fromDevice,
                            Interop::IDataReceiver** toDevice) {
    // The receiver's reference is ours whatever happens.
    auto receiver = InterfaceContract::InterfacePtr<Interop::IDataReceiver>::adopt(fromDevice);
    // These checks come after the adoption, so when one throws, the receiver is still released.
    InterfaceContract::requireOutPointer(toDevice);
    requireOut(task);
    // A task that did not start is no exception here: the empty pointer from startTask is what
    // gets handed out.
    InterfaceContract::handOut(toDevice, startTask(node, *task, std::move(receiver)));
}

void Network::nodeStartSynchronousTask(NodeHandle node, const TaskId* task,
                                       ISynchronousConnection** connection) {
    InterfaceContract::requireOutPointer(connection);
    requireOut(task);
    InterfaceContract::handOut(connection, startSynchronousTask(node, *task));
}

std::vector<uint8_t> Network::cachedProperty(NodeHandle node, InterfaceContract::ArrayIn<char> key) {
    const std::string text = InterfaceContract::toString(key);
    // Done outside the guard: an exception from the key check goes to the caller without the log
    // line below.
    Tasks::Default::PropertyManager::validatePropertyKey(text);
    // With both kinds of failure rethrown, the empty vector is never returned; it only fixes the
    // result type.
    return guardCall(callLog(
                         [&](const char* what) {
                             deviceNetworkLogger().error("nodeGetProperty Node = {}; Key = {}; Error = {}",
                                                         HandleText{node}, text, what);
                         },
                         [&] {
                             deviceNetworkLogger().error("nodeGetProperty Node = {}; Key = {}; Unknown Error",
                                                         HandleText{node}, text);
                         },
                         kRethrowFailures),
                     std::vector<uint8_t>(),
                     [&] { return m_deviceBox->getNode(node)->getCachedProperty(text); });
}

void Network::nodeGetStringProperty(NodeHandle node, InterfaceContract::ArrayIn<char> key,
                                    InterfaceContract::ArrayOut<char> value) {
    const std::vector<uint8_t> bytes = cachedProperty(node, key);
    // The text ends at the first zero byte: 41 42 00 43 gives "AB". Without a zero, find returns
    // the end and all bytes are used.
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    InterfaceContract::writeOut(value, std::string(bytes.begin(), end));
}

void Network::nodeGetBinaryProperty(NodeHandle node, InterfaceContract::ArrayIn<char> key,
                                    InterfaceContract::ArrayOut<uint8_t> value) {
    // Passes on the full value, zero bytes included, unlike the string form.
    InterfaceContract::writeOut(value, cachedProperty(node, key));
}

// Builds the property task from two callbacks, one that stores a value in the node's cache and one
// that starts the task on the node. A failed lookup is logged but does not end the call.
void Network::nodeStartPropertyTask(NodeHandle node, IPropertyCotask** task) {
    InterfaceContract::requireOutPointer(task);
    InterfaceContract::InterfacedObjectRef<VirtualDevice> device = guardCall(
        callLog(
            [&](const char* text) {
                deviceNetworkLogger().error("Node {} is not found; Error {}", HandleText{node}, text);
            },
            [&] { deviceNetworkLogger().error("Node {} is not found; Unknown Error", HandleText{node}); }),
        InterfaceContract::InterfacedObjectRef<VirtualDevice>(), [&] { return m_deviceBox->getNode(node); });
    // The setter holds the node, so the node lives as long as the task that may set its cache.
    Tasks::Default::PropertyManager::CachedPropertySetter setCachedProperty;
    // Without a device the setter stays empty, and makePropertyCotask receives it that way.
    if (device)
        setCachedProperty = [device = std::move(device)](const std::string& key, std::vector<uint8_t> value) {
            device->setCachedProperty(key, std::move(value));
        };
    // The start callback captures node by reference and so may be called only while this method
    // runs. The setter owns its device and has no such limit.
    InterfaceContract::handOut(task,
                               Tasks::Default::PropertyManager::makePropertyCotask(
                                   std::move(setCachedProperty),
                                   [&](InterfaceContract::InterfacePtr<Interop::IDataReceiver> receiver) {
                                       return startTask(node, PropertyManagerTaskId, std::move(receiver));
                                   }));
}

// Answers an empty pointer for an empty id list, an id already claimed or a failed construction,
// each with its own log line.
InterfaceContract::InterfacePtr<INetwork>
createNetworkImpl(const std::vector<UsbDeviceId>& ids, OndrixUsbLibrary::AbstractUsbManager& usbManager) {
    Logger& log = deviceNetworkLogger();
    if (ids.empty()) {
        log.error("Can't create factory with empty device id list");
        return {};
    }
    LiveNetworks& live = liveNetworks();
    const auto createLog =
        callLog([&](const char* text) { log.critical("Create network failed; Error {}", text); },
                [&] { log.critical("Create network failed; Unknown Error"); });
    return guardCall(
        createLog, InterfaceContract::InterfacePtr<INetwork>(),
        [&]() -> InterfaceContract::InterfacePtr<INetwork> {
            // Taken before the check and kept until the network is listed; otherwise two callers
            // with the same ids could both find them free.
            std::lock_guard<std::mutex> lock(live.mutex);
            log.info("Start factory creation");
            for (const Network* network : live.networks) {
                for (const UsbDeviceId& claimed : network->deviceIds()) {
                    // One shared id is enough to refuse: with a live network on A and B, a request
                    // for B and C fails, even if no such device is plugged in.
                    if (std::find(ids.begin(), ids.end(), claimed) != ids.end()) {
                        log.error(
                            "Attempting to create the network with the device ID, that is already used by an "
                            "another network instance.");
                        return {};
                    }
                }
            }
            // Reserved first: once the network exists, nothing may fail before it is listed.
            live.networks.reserve(live.networks.size() + 1);
            // If the constructor throws, the memory is freed, nothing has been listed, and the
            // guard logs the failure and answers empty.
            auto* network = new Network(ids, usbManager);
            auto result = network->asInterface<INetwork>();
            // A throw between the line above and this one would release result and run ~Network,
            // which locks live.mutex again on this same thread. The space reserved earlier keeps
            // push_back from throwing.
            live.networks.push_back(network);
            log.info("network created");
            return result;
        });
}

} // namespace Ondrix::DeviceNetwork
