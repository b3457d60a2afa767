#pragma once

#include "link/BlenderInterfaces.h"
#include "nodes/VirtualDeviceStream.h"

#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <memory>
#include <mutex>
#include <vector>

namespace Ondrix::DeviceNetwork {

class DeviceBox;
class PhysicalDevice;

// Makes the receiving stream of each new address of a device, with a NodeUid new to the network,
// and holds every stream it made.
class HostSyncBlender final : public IDeviceSyncBlender {
public:
    explicit HostSyncBlender(InterfaceContract::InterfacedObjectRef<DeviceBox> deviceBox);

    // The device the streams' nodes belong to (set once it exists).
    void setPhysicalDevice(std::weak_ptr<PhysicalDevice> physicalDevice);
    ~HostSyncBlender() override;

    std::shared_ptr<IStreamBlender> createStream(OutgoingStream& outgoing, IDeviceBlender& blender) override;

    // Lets go of the table and of every stream with its node.
    void release();

private:
    std::mutex m_mutex;
    InterfaceContract::InterfacedObjectRef<DeviceBox> m_deviceBox;
    std::weak_ptr<PhysicalDevice> m_physicalDevice;
    std::vector<std::shared_ptr<VirtualDeviceStream>> m_streams;
};

} // namespace Ondrix::DeviceNetwork
