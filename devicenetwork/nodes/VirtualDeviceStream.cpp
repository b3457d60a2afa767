/*
 * Feeds the packets of one link address to the node bound to it, and decides when that node
 * exists. Connect creates the node and sends a ConnectRequest, ConnectResponse passes on its
 * session and parent, and Disconnect takes it out of the DeviceBox and lets it go. The stream
 * table is kept beside the node: Broadcast fills it, a StatusTask that ends the streams clears it,
 * and payloadSize answers from it.
 */
#include "nodes/VirtualDeviceStream.h"

#include "link/StreamBlender.h"
#include "logging/Logging.h"
#include "nodes/DeviceBox.h"
#include "nodes/VirtualDevice.h"

#include <cstring>
#include <stdexcept>

namespace Ondrix::DeviceNetwork {

namespace {

// Copied rather than cast, since the payload need not be aligned for a TaskId; it must hold at
// least sizeof(TaskId) bytes.
TaskId taskIdFrom(const uint8_t* bytes) {
    TaskId task;
    std::memcpy(&task, bytes, sizeof task);
    return task;
}

} // namespace

VirtualDeviceStream::VirtualDeviceStream(NodeUid nodeUid, OutgoingStream& outgoing,
                                         InterfaceContract::InterfacedObjectRef<DeviceBox> deviceBox,
                                         std::weak_ptr<PhysicalDevice> physicalDevice)
    : m_nodeUid(nodeUid), m_outgoing(outgoing), m_deviceBox(std::move(deviceBox)),
      m_physicalDevice(std::move(physicalDevice)) {}

VirtualDeviceStream::~VirtualDeviceStream() {
    release();
}

// Detaches the node without closing it or removing it from the DeviceBox, as a Disconnect would.
// The destructor may run this a second time: unbind returns at once when no node is bound.
void VirtualDeviceStream::release() {
    unbind();
    m_deviceBox.reset();
}

int VirtualDeviceStream::payloadSize(uint8_t kind) const {
    const StreamBlock* block = m_table.find(static_cast<uint8_t>(kind - kFirstDataKind));
    return block ? block->size : -1;
}

// Answers false only for a kind that is not handled here; a packet that finds no node is logged
// and still counts as accepted. The control cases read fixed offsets, so the payload must have its
// kind's full length.
bool VirtualDeviceStream::accept(uint8_t kind, const uint8_t* payload, uint32_t size) {
    Logger& log = deviceNetworkLogger();
    if (isDataKind(kind)) {
        if (!m_node)
            log.error("Rx data for non existing device");
        else
            m_node->onData(static_cast<uint8_t>(kind - kFirstDataKind), payload, size);
        return true;
    }
    switch (static_cast<PacketKind>(kind)) {
    case PacketKind::Connect:
        onConnect(payload);
        return true;
    case PacketKind::ConnectResponse:
        onConnectResponse(payload);
        return true;
    case PacketKind::Disconnect:
        onDisconnect();
        return true;
    case PacketKind::StatusTask: {
        const uint8_t status = payload[kStatusTaskStatusOffset];
        // Comes before the node check, so the ended task's sizes are dropped even when no node is
        // bound.
        if (endsTaskStreams(status))
            m_table.clear();
        if (!m_node) {
            log.error("StatusTask message for non existing device");
        } else if (status > static_cast<uint8_t>(TaskStatus::Fail)) {
            // A status the protocol does not have: nothing acts on it.
            m_node->log().warn("Task {} status: {}", taskIdFrom(payload), static_cast<TaskStatus>(status));
        } else {
            m_node->onStatusTask(taskIdFrom(payload), status);
        }
        return true;
    }
    case PacketKind::SupportedTask:
        if (!m_node)
            log.error("SupportedTask message for non existing device");
        else
            m_node->onSupportedTask(taskIdFrom(payload));
        return true;
    case PacketKind::Broadcast: {
        const StreamBlock block = StreamBlock::fromBytes(payload);
        // The table serves payloadSize, so it takes only blocks the device writes; the node gets
        // the blocks of both directions.
        if (!block.hostWrites())
            m_table.registerBlock(block);
        if (!m_node)
            log.error("Broadcast message for non existing device");
        else
            m_node->onBroadcast(block);
        return true;
    }
    case PacketKind::FeatureRequest:
        log.debug("Feature request {}", static_cast<LinkFeature>(payload[0]));
        return true;
    default:
        // ConnectRequest and kinds 8-15 never come from a device.
        return false;
    }
}

void VirtualDeviceStream::onConnect(const uint8_t* payload) {
    const InteropVersion version{readUint32(payload), readUint32(payload + 4), readUint32(payload + 8)};
    const uint8_t depth = payload[12];
    Logger& log = deviceNetworkLogger();
    log.debug("New Node [0x{:x}]. Version = {} Depth = {}", m_nodeUid, version, depth);
    if (m_node) {
        log.critical("Bind for existing device");
        return;
    }
    // Only the major number must match. On a mismatch no node is bound, so the packets that follow
    // are logged as meant for a missing device.
    if (version.major != kSupportedMajorVersion) {
        log.warn("Device with not supported Interop version({}) detected; Current version {}", version,
                 kHostInteropVersion);
        return;
    }
    m_node = InterfaceContract::makeInterfaced<VirtualDevice>(version, depth, m_nodeUid, m_outgoing,
                                                              m_deviceBox, m_physicalDevice);
    uint8_t request[8];
    writeUint64(request, m_nodeUid);
    // Also opens a stream that a link reset closed.
    if (!m_node->push(kindByte(PacketKind::ConnectRequest), request, sizeof request))
        throw std::runtime_error("Device can't connect");
}

void VirtualDeviceStream::onConnectResponse(const uint8_t* payload) {
    if (!m_node) {
        deviceNetworkLogger().error("ConnectResponse message for non existing device");
        return;
    }
    const uint64_t sessionId = readUint64(payload);
    const NodeUid parentUid = readUint64(payload + 8);
    const uint32_t promised = readUint32(payload + 16);
    // A child is accepted only once its parent is in the table; the device answers every
    // ConnectRequest, so asking again follows the device's pace.
    if (parentUid == kRootParentUid || m_deviceBox->containsNodeUid(parentUid)) {
        m_node->onConnectResponse(sessionId, parentUid, promised);
        return;
    }
    uint8_t request[8];
    writeUint64(request, m_nodeUid);
    m_node->push(kindByte(PacketKind::ConnectRequest), request, sizeof request);
}

void VirtualDeviceStream::onDisconnect() {
    deviceNetworkLogger().debug("Disconnect message");
    if (!m_node) {
        deviceNetworkLogger().error("Disconnect message for non existing device");
        return;
    }
    // Taken out of the table first, so lookups stop finding the node before it is closed. unbind
    // comes last because it drops m_node, which both calls use.
    m_deviceBox->removeNode(*m_node);
    m_node->closeNode();
    unbind();
}

void VirtualDeviceStream::unbind() {
    if (!m_node)
        return;
    // Others may still hold the node after the reset, so it must first learn that its address is
    // gone; their later pushes are then refused.
    m_node->detachFromLink();
    m_node.reset();
}

} // namespace Ondrix::DeviceNetwork
