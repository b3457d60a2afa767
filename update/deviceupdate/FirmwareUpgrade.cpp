#include "FirmwareUpgrade.h"

#include "DeviceImageUnpacker.h"
#include "SmartDeviceId.h"

#include <Log/Log.h>
#include <Ondrix/DeviceNetwork/IInternalPropertyCotask.h>
#include <Ondrix/DeviceNetwork/TaskIds.h>
#include <Ondrix/DeviceUpdate/TaskIds.h>

#include <stdexcept>

namespace Ondrix::DeviceUpdate {

using DeviceNetwork::NodeHandle;
using InterfaceContract::checkResult;
using InterfaceContract::Exception;

namespace {

constexpr size_t kMaxPropertyKeyLength = 32;

// A file's name becomes a property key on the device; a name the property task would refuse is
// found before the device is touched, with the property task's own text.
void checkPropertyKey(const std::string& key) {
    if (key.empty())
        throw Exception(InterfaceContract::E_INVALIDARG_RESULT, "Empty key is not valid");
    if (key.find('\0') != std::string::npos)
        throw Exception(InterfaceContract::E_INVALIDARG_RESULT, "Key should not contains terminated null");
    if (key.size() > kMaxPropertyKeyLength)
        throw Exception(InterfaceContract::E_INVALIDARG_RESULT, "Key length is not valid");
}

} // namespace

InterfaceContract::InterfacedObjectRef<FirmwareUpgrade>
FirmwareUpgrade::begin(InterfaceContract::InterfacePtr<DeviceNetwork::INetwork> network,
                       std::string serialNumber, std::vector<uint8_t> image, DeviceUpdateLimits limits) {
    InterfaceContract::InterfacedObjectRef<FirmwareUpgrade> session(
        new FirmwareUpgrade(std::move(network), std::move(serialNumber), std::move(image), limits));
    FirmwareUpgrade* worker = session.get();
    try {
        session->m_worker = std::thread([worker] { worker->run(); });
    } catch (...) {
        const int32_t code = InterfaceContract::currentExceptionToResult();
        session->fail({code, InterfaceContract::lastErrorMessage()});
        session->m_network.reset();
        std::lock_guard<std::mutex> lock(session->m_mutex);
        session->m_finished = true;
    }
    return session;
}

FirmwareUpgrade::FirmwareUpgrade(InterfaceContract::InterfacePtr<DeviceNetwork::INetwork> network,
                                 std::string serialNumber, std::vector<uint8_t> image,
                                 DeviceUpdateLimits limits)
    : m_network(std::move(network)), m_serialNumber(std::move(serialNumber)), m_image(std::move(image)),
      m_limits(limits) {}

FirmwareUpgrade::~FirmwareUpgrade() {
    m_stop->stop();
    if (m_worker.joinable())
        m_worker.join();
}

void FirmwareUpgrade::getStatus(DeviceUpdateStatus* status) {
    if (status == nullptr)
        throw Exception(InterfaceContract::E_POINTER_RESULT, "null status");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failure)
        throw Exception(m_failure->code, m_failure->text);
    status->state = m_state;
    status->progress = m_progress;
}

bool FirmwareUpgrade::finished() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

void FirmwareUpgrade::run() {
    try {
        update();
    } catch (...) {
        const int32_t code = InterfaceContract::currentExceptionToResult();
        fail({code, InterfaceContract::lastErrorMessage()});
    }
    m_network.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = true;
}

void FirmwareUpgrade::reportProgress(double progress) {
    // Anything outside 0..1, a NaN included, is not a progress.
    if (!(progress >= 0.0 && progress <= 1.0))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progress = progress;
}

void FirmwareUpgrade::fail(Failure failure) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failure)
            return;
        m_failure = failure;
        m_state = DeviceUpdateState::Failed;
    }
    // Only the first failure ends the session, so only it is logged; the host polls the state.
    OndrixFramework::Log::warning("deviceupdate", "The firmware update of the device " + m_serialNumber +
                                                      " failed (code " + std::to_string(failure.code) +
                                                      "): " + failure.text);
}

void FirmwareUpgrade::update() {
    // Everything the image can be wrong about is found before the device is switched: a device
    // left in its bootloader waits for firmware that would never come.
    const auto unpacked = Bootloader::HostInterop::DeviceImageUnpacker::unpack(m_image);
    // The unpacked parts are what goes to the device: the image is not held beside them.
    std::vector<uint8_t>().swap(m_image);
    // A firmware of no bytes is no firmware either: the write would send no packet, and the
    // bootloader would wait for one until the final answer's bound ran out. Any other length goes
    // as whole packets, the last one zero-filled.
    if (!unpacked->firmware() || unpacked->firmware()->empty())
        throw std::runtime_error("No device firmware image");
    for (const Bootloader::HostInterop::DeviceImageFile& file : unpacked->files())
        checkPropertyKey(file.name);
    // No network has no nodes.
    if (!m_network)
        throw std::runtime_error("Node handle is null");

    SmartDeviceId reader(m_network, m_limits.identity);
    DeviceUpdater updater(m_network, m_limits, m_stop);
    const NodeHandle node = updater.findNodeBySerialNumber(reader, m_serialNumber, m_limits.searchTime);
    if (node == 0)
        throw std::runtime_error("Node handle is null");
    const NodeHandle bootloader = updater.switchToBootloader(reader, node);
    if (bootloader == 0)
        throw std::runtime_error("Bootloader mode node handle is null");
    const FirmwareWriteResult written = updater.writeFirmware(
        bootloader, *unpacked->firmware(), [this](double progress) { reportProgress(progress); });
    if (written != kFirmwareWritten)
        throw std::runtime_error("Can't write firmware");

    if (!unpacked->files().empty()) {
        // The device reboots into the new firmware: its bootloader node may still be listed, and
        // only the application runs the property task.
        const NodeHandle application = updater.findNodeBySerialNumber(
            reader, m_serialNumber, m_limits.rebootWait, {DeviceNetwork::PropertyManagerTaskId});
        if (application == 0)
            throw std::runtime_error("Device not found when trying to write property");
        InterfaceContract::InterfacePtr<DeviceNetwork::IPropertyCotask> task;
        checkResult(m_network, m_network->nodeStartPropertyTask(application, task.put()));
        if (!task)
            throw std::runtime_error("Can't start property task");
        auto internal = task.queryInterface<DeviceNetwork::IInternalPropertyCotask>();
        if (!internal)
            throw std::runtime_error("Can't query internal property interface");
        try {
            checkResult(internal, internal->sendInternalCommand());
            for (const Bootloader::HostInterop::DeviceImageFile& file : unpacked->files()) {
                // Each write waits on the device; a session being released waits for one at most.
                if (m_stop->stopped())
                    throw std::runtime_error("stopped");
                checkResult(internal, internal->setBinaryProperty(InterfaceContract::toArrayIn(file.name),
                                                                  InterfaceContract::toArrayIn(file.data)));
            }
        } catch (...) {
            throw std::runtime_error("Can't set binary property");
        }
        // Releasing both ends the property task before the session reports Done.
        internal.reset();
        task.reset();
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    m_progress = 1.0;
    m_state = DeviceUpdateState::Done;
}

} // namespace Ondrix::DeviceUpdate
