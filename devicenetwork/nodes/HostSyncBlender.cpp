/*
 * Creates one stream per new device address, giving each a fresh uid, the node table and a weak
 * link to the device. setPhysicalDevice must come before createStream for a stream to receive that
 * link.
 */
#include "nodes/HostSyncBlender.h"

#include "nodes/DeviceBox.h"

namespace Ondrix::DeviceNetwork {

HostSyncBlender::HostSyncBlender(InterfaceContract::InterfacedObjectRef<DeviceBox> deviceBox)
    : m_deviceBox(std::move(deviceBox)) {}

void HostSyncBlender::setPhysicalDevice(std::weak_ptr<PhysicalDevice> physicalDevice) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_physicalDevice = std::move(physicalDevice);
}

HostSyncBlender::~HostSyncBlender() {
    release();
}

std::shared_ptr<IStreamBlender> HostSyncBlender::createStream(OutgoingStream& outgoing, IDeviceBlender&) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const NodeUid uid = m_deviceBox->makeNodeUid();
    auto stream = std::make_shared<VirtualDeviceStream>(uid, outgoing, m_deviceBox, m_physicalDevice);
    m_streams.push_back(stream);
    return stream;
}

void HostSyncBlender::release() {
    std::vector<std::shared_ptr<VirtualDeviceStream>> streams;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Swapping under the lock lets the streams be released without it, and leaves an empty
        // list, so the destructor's second call releases nothing twice.
        streams.swap(m_streams);
        m_deviceBox.reset();
    }
    for (const auto& stream : streams)
        stream->release();
}

} // namespace Ondrix::DeviceNetwork
