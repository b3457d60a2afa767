// One firmware update session: a worker thread that puts a device image into the device with a
// given serial number while the caller polls getStatus. State, progress and the stored failure
// are published under one mutex, so a poll never sees a torn progress or a failed state without
// its failure. Releasing the session stops the worker at its next wait and joins it.
#pragma once

#include "DeviceUpdater.h"
#include "StopSignal.h"

#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/DeviceUpdate/IDeviceUpdateSession.h>
#include <Ondrix/InterfaceContract/InterfaceContract.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Ondrix::DeviceUpdate {

class FirmwareUpgrade : public InterfaceContract::InterfacedObject {
public:
    // Starts the worker at once. A thread that cannot be started is the session's failure.
    static InterfaceContract::InterfacedObjectRef<FirmwareUpgrade>
    begin(InterfaceContract::InterfacePtr<DeviceNetwork::INetwork> network, std::string serialNumber,
          std::vector<uint8_t> image, DeviceUpdateLimits limits = {});
    ~FirmwareUpgrade() override;

    // Fails with the stored failure, its code and text, every time once there is one; otherwise
    // writes the state and the progress.
    void getStatus(DeviceUpdateStatus* status);

    // The worker has ended (tests).
    bool finished() const;

    InterfaceContract::Details::InterfaceEntry<IDeviceUpdateSession, FirmwareUpgrade> m_sessionEntry{this};

private:
    struct Failure {
        int32_t code;
        std::string text;
    };

    FirmwareUpgrade(InterfaceContract::InterfacePtr<DeviceNetwork::INetwork> network,
                    std::string serialNumber, std::vector<uint8_t> image, DeviceUpdateLimits limits);

    void run();
    void update();
    void reportProgress(double progress);
    // Keeps the first failure only.
    void fail(Failure failure);

    InterfaceContract::InterfacePtr<DeviceNetwork::INetwork> m_network;
    const std::string m_serialNumber;
    // Let go once unpacked.
    std::vector<uint8_t> m_image;
    const DeviceUpdateLimits m_limits;
    const std::shared_ptr<StopSignal> m_stop = std::make_shared<StopSignal>();

    mutable std::mutex m_mutex;
    DeviceUpdateState m_state = DeviceUpdateState::Running;
    double m_progress = 0.0;
    std::optional<Failure> m_failure;
    bool m_finished = false;

    std::thread m_worker;
};

} // namespace Ondrix::DeviceUpdate
