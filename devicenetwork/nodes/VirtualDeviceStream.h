#pragma once

#include "link/BlenderInterfaces.h"
#include "link/LinkTypes.h"
#include "link/NodeTypes.h"

#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <memory>

namespace Ondrix::DeviceNetwork {

class DeviceBox;
class PhysicalDevice;
class VirtualDevice;

// The receiving side of one link address: its stream table, and the node bound to it between a
// Connect and a Disconnect. Every packet of the address arrives here, on the read thread.
class VirtualDeviceStream final : public IStreamBlender {
public:
    VirtualDeviceStream(NodeUid nodeUid, OutgoingStream& outgoing,
                        InterfaceContract::InterfacedObjectRef<DeviceBox> deviceBox,
                        std::weak_ptr<PhysicalDevice> physicalDevice);
    ~VirtualDeviceStream() override;

    bool accept(uint8_t kind, const uint8_t* payload, uint32_t size) override;
    int payloadSize(uint8_t kind) const override;

    NodeUid nodeUid() const { return m_nodeUid; }
    // Lets go of the node and the table (the device is being torn down).
    void release();

private:
    void onConnect(const uint8_t* payload);
    void onConnectResponse(const uint8_t* payload);
    void onDisconnect();
    void unbind();

    const NodeUid m_nodeUid;
    OutgoingStream& m_outgoing;
    InterfaceContract::InterfacedObjectRef<DeviceBox> m_deviceBox;
    std::weak_ptr<PhysicalDevice> m_physicalDevice;
    InterfaceContract::InterfacedObjectRef<VirtualDevice> m_node;
    StreamTable m_table;
};

} // namespace Ondrix::DeviceNetwork
