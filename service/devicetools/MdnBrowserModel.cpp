#include "devicetools/MdnBrowserModel.h"

#include "shell/LibraryBindings.h"
#include "shell/LibraryWrappers.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"
#include "usb/UsbSettings.h"

#include <QDebug>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace OndrixService {

namespace DN = Ondrix::DeviceNetwork;
namespace DU = Ondrix::DeviceUpdate;

namespace {

// The tracking devices' application and bootloader.
constexpr uint16_t kApplicationProductId = 0;
constexpr uint16_t kBootloaderProductId = 1;

// Every node below the root, depth first in pre-order.
template <class Visit> void visitBelow(const MdnTreeNode* node, const Visit& visit) {
    for (MdnTreeNode* child : node->childNodes()) {
        visit(child);
        visitBelow(child, visit);
    }
}

} // namespace

MdnBrowserModel::MdnBrowserModel(QObject* parent) : MdnBrowserModel(DeviceLibraries::program(), parent) {}

MdnBrowserModel::MdnBrowserModel(DeviceLibraries libraries, QObject* parent)
    : QObject(parent), m_libraries(std::move(libraries)),
      m_deviceTree(new MdnTreeNode(this, QByteArrayLiteral("root"), QByteArrayLiteral("0"), 0, 0)) {}

MdnBrowserModel::~MdnBrowserModel() = default;

void MdnBrowserModel::reloadNetwork() {
    guardQmlCall("MdnBrowserModel::reloadNetwork", [&] {
        if (m_network)
            return;
        const uint16_t vendorId = OndrixUsbLibrary::usbVendorId();
        const std::vector<DN::UsbDeviceId> ids{{vendorId, kApplicationProductId},
                                               {vendorId, kBootloaderProductId}};
        const DeviceLibraries::DeviceNetworkPtr library = m_libraries.deviceNetwork();
        if (!library) {
            qCWarning(OndrixService::lcDeviceTools).noquote()
                << QStringLiteral("MdnBrowserModel::reloadNetwork: the device network library %1 "
                                  "cannot be bound, so there is no device network")
                       .arg(QLatin1String(kDeviceNetworkLibraryName));
            return;
        }
        m_network = DN::createNetwork(library, ids);
        if (!m_network)
            qCWarning(OndrixService::lcDeviceTools).noquote()
                << QStringLiteral("MdnBrowserModel::reloadNetwork: %1 made no network for the "
                                  "devices of vendor id 0x%2")
                       .arg(QLatin1String(kDeviceNetworkLibraryName))
                       .arg(vendorId, 4, 16, QLatin1Char('0'));
    });
}

void MdnBrowserModel::freeNetwork() {
    guardQmlCall("MdnBrowserModel::freeNetwork", [&] { m_network.reset(); });
}

void MdnBrowserModel::refreshDevicesTree(bool refreshAnyway) {
    guardQmlCall("MdnBrowserModel::refreshDevicesTree", [&] {
        if (!m_network)
            return;
        const uint32_t updateId = DN::getUpdateId(m_network);
        // An unchanged network costs this one call; an empty list is fetched again every time.
        if (updateId == m_lastUpdateId && !m_lastNodeList.empty())
            return;
        qCDebug(OndrixService::lcDeviceTools).nospace()
            << "updateId: " << updateId << ", network: " << static_cast<const void*>(m_network.get());
        const std::vector<uint32_t> nodes = DN::getNodes(m_network);
        // Kept only once the list is in: a failed fetch is tried again at the next poll.
        m_lastUpdateId = updateId;
        if (!refreshAnyway && nodes == m_lastNodeList && m_unreadNodes.empty())
            return;
        rebuildTree(nodes);
        if (!m_unreadNodes.empty())
            m_lastUpdateId = updateIdAfterUnreadNodes(updateId);
    });
}

uint32_t MdnBrowserModel::updateIdAfterUnreadNodes(uint32_t before) {
    // The identity reads run tasks of their own, which moved the update id: taking the id from
    // before the build would read every node again at every poll. Read before the statuses, so
    // that a task ending after the look at them still moves the id past the one kept.
    const uint32_t after = DN::getUpdateId(m_network);
    const bool readable =
        std::any_of(m_unreadNodes.begin(), m_unreadNodes.end(),
                    [&](const UnreadNode& node) { return node.busy && isIdle(node.handle); });
    // A node whose task ended during the build is read at the next poll.
    return readable ? before : after;
}

void MdnBrowserModel::rebuildTree(const std::vector<uint32_t>& nodes) {
    m_lastNodeList = nodes;
    m_unreadNodes.clear();
    const QList<MdnTreeNode*> dropped = m_deviceTree->takeChildNodes();
    emit m_deviceTree->changed();
    appendChildren(nodes, m_deviceTree);
    emit m_deviceTree->changed();
    visitBelow(m_deviceTree, [](MdnTreeNode* node) { emit node->changed(); });
    emit deviceTreeChanged();
    refreshSelectedNodeHandle();
    // Only now: QML has let go of the old nodes on the signals above, and a view that still
    // holds one sees it as null once it is gone, never a dangling pointer.
    for (MdnTreeNode* node : dropped)
        node->deleteLater();
}

void MdnBrowserModel::appendChildren(const std::vector<uint32_t>& nodes, MdnTreeNode* parent) {
    for (const uint32_t handle : nodes) {
        // Handle 0 names no node; taken as one it would be its own child for ever.
        if (handle == 0)
            continue;
        // A failure drops this node and its subtree from this build; the others are built.
        guardQmlCall("MdnBrowserModel::appendChildren", [&] {
            if (DN::nodeGetParent(m_network, handle) != parent->nodeHandle())
                return;
            MdnTreeNode* node = makeTreeNode(handle, parent);
            parent->appendChild(node);
            appendChildren(nodes, node);
        });
    }
}

MdnTreeNode* MdnBrowserModel::makeTreeNode(uint32_t handle, MdnTreeNode* parent) {
    const DeviceLibraries::DeviceUpdatePtr library = m_libraries.deviceUpdate();
    if (!library)
        throw std::runtime_error(std::string("the device update library ") + kDeviceUpdateLibraryName +
                                 " cannot be bound, so the node's identity cannot be read");
    // Asked before the identity: a task that ends during the read then still counts.
    bool busy = true;
    try {
        busy = DN::nodeGetStatus(m_network, handle) != DN::NodeStatus::Idle;
    } catch (...) {
        // A status that cannot be read counts as busy, as for the selection; the identity is
        // read all the same.
    }
    std::string hardwareName;
    std::string serialNumber;
    try {
        const auto info = DU::getDeviceInfo(library, m_network, handle);
        hardwareName = DU::getHardwareName(info);
        serialNumber = DU::getSerialNumber(info);
    } catch (...) {
        m_unreadNodes.push_back({handle, busy});
        throw;
    }
    // The readers answer empty texts for what they could not read, also for some values only.
    // A node whose serial number is really empty is read again at the network's changes too,
    // which costs no build while nothing else moves the network.
    if (hardwareName.empty() || serialNumber.empty())
        m_unreadNodes.push_back({handle, busy});
    const QByteArray name = QByteArray::fromStdString(hardwareName);
    return new MdnTreeNode(parent, name, name + QByteArray::fromStdString(serialNumber), parent->level() + 1,
                           handle);
}

void MdnBrowserModel::refreshSelectedNodeHandle() {
    guardQmlCall("MdnBrowserModel::refreshSelectedNodeHandle", [&] {
        NodeHandle handle = findSelectedNode();
        if (handle != 0 && !isIdle(handle))
            handle = 0;
        m_selectedNodeHandle = handle;
        m_editEnabled = handle != 0;
        emit editEnabledChanged();
        emit selectedNodeChanged();
    });
}

MdnBrowserModel::NodeHandle MdnBrowserModel::findSelectedNode() const {
    if (m_selectedNodeUniqueId.isEmpty())
        return 0;
    // The last match in pre-order wins; the root's handle is 0.
    NodeHandle handle =
        m_deviceTree->uniqueNodeIdBytes() == m_selectedNodeUniqueId ? m_deviceTree->nodeHandle() : 0;
    visitBelow(m_deviceTree, [&](const MdnTreeNode* node) {
        if (node->uniqueNodeIdBytes() == m_selectedNodeUniqueId)
            handle = node->nodeHandle();
    });
    return handle;
}

bool MdnBrowserModel::isIdle(NodeHandle node) {
    if (!m_network)
        return false;
    // A status that cannot be read counts as busy.
    return guardQmlCall("MdnBrowserModel::refreshSelectedNodeHandle", false,
                        [&] { return DN::nodeGetStatus(m_network, node) == DN::NodeStatus::Idle; });
}

void MdnBrowserModel::setSelectedNodeUniqueId(const QString& uniqueNodeId) {
    guardQmlCall("MdnBrowserModel::setSelectedNodeUniqueId", [&] {
        qCDebug(OndrixService::lcDeviceTools).noquote().nospace() << "set serial number: " << uniqueNodeId;
        QByteArray bytes = uniqueNodeId.toUtf8();
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        m_selectedNodeUniqueId = bytes;
        // Also for the node selected already: a click on it is a selection all the same, it looks
        // again whether the node is idle, and the property editor reads it again from the device.
        emit selectedNodeUniqueIdChanged();
        refreshSelectedNodeHandle();
    });
}

} // namespace OndrixService
