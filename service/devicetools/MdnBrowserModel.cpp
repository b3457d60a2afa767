#include "devicetools/MdnBrowserModel.h"

#include "shell/LibraryBindings.h"
#include "shell/LibraryWrappers.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"
#include "usb/UsbSettings.h"

#include <QDebug>

#include <algorithm>
#include <memory>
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
        // A build still out was read from the network before.
        dropBuild();
        if (!m_network)
            qCWarning(OndrixService::lcDeviceTools).noquote()
                << QStringLiteral("MdnBrowserModel::reloadNetwork: %1 made no network for the "
                                  "devices of vendor id 0x%2")
                       .arg(QLatin1String(kDeviceNetworkLibraryName))
                       .arg(vendorId, 4, 16, QLatin1Char('0'));
    });
}

void MdnBrowserModel::freeNetwork() {
    guardQmlCall("MdnBrowserModel::freeNetwork", [&] {
        m_network.reset();
        dropBuild();
    });
}

void MdnBrowserModel::dropBuild() {
    ++m_ticket;
    // The dropped build's update id was never shown: the next network is read afresh.
    m_lastUpdateId = 0xFFFFFFFF;
    m_pollAfterBuild = false;
    m_refreshAnywayAfterBuild = false;
    setBusy(false);
}

void MdnBrowserModel::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void MdnBrowserModel::refreshDevicesTree(bool refreshAnyway) {
    guardQmlCall("MdnBrowserModel::refreshDevicesTree", [&] {
        if (!m_network)
            return;
        if (m_busy) {
            // Looked at once the build is in, against the tree it brings.
            m_pollAfterBuild = true;
            m_refreshAnywayAfterBuild = m_refreshAnywayAfterBuild || refreshAnyway;
            return;
        }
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
        startBuild(nodes, updateId);
    });
}

namespace {

// Reads the nodes' parents, statuses and identities for a build, off the GUI thread; nothing of
// the model is touched.
class TreeReader {
public:
    TreeReader(DeviceLibraries::DeviceUpdatePtr library, MdnBrowserModel::NetworkPtr network,
               std::vector<uint32_t> nodes)
        : m_library(std::move(library)), m_network(std::move(network)), m_nodes(std::move(nodes)) {}

    MdnBrowserModel::TreeRead read(uint32_t updateIdBefore) {
        appendChildren(0, -1);
        if (!m_read.unread.empty())
            m_read.updateIdAfter = updateIdAfterUnreadNodes(updateIdBefore);
        return std::move(m_read);
    }

private:
    void appendChildren(uint32_t parentHandle, int parentIndex) {
        for (const uint32_t handle : m_nodes) {
            // Handle 0 names no node; taken as one it would be its own child for ever.
            if (handle == 0)
                continue;
            // A failure drops this node and its subtree from this build; the others are built.
            try {
                if (DN::nodeGetParent(m_network, handle) != parentHandle)
                    continue;
                m_read.records.push_back(readNode(handle, parentIndex));
            } catch (const std::exception& e) {
                m_read.failures.emplace_back(e.what());
                continue;
            } catch (...) {
                m_read.failures.emplace_back("unknown error");
                continue;
            }
            appendChildren(handle, static_cast<int>(m_read.records.size()) - 1);
        }
    }

    MdnBrowserModel::NodeRecord readNode(uint32_t handle, int parentIndex) {
        if (!m_library)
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
            const auto info = DU::getDeviceInfo(m_library, m_network, handle);
            hardwareName = DU::getHardwareName(info);
            serialNumber = DU::getSerialNumber(info);
        } catch (...) {
            m_read.unread.push_back({handle, busy});
            throw;
        }
        // The readers answer empty texts for what they could not read, also for some values
        // only. A node whose serial number is really empty is read again at the network's
        // changes too, which costs no build while nothing else moves the network.
        if (hardwareName.empty() || serialNumber.empty())
            m_read.unread.push_back({handle, busy});
        const QByteArray name = QByteArray::fromStdString(hardwareName);
        return {handle, parentIndex, name, name + QByteArray::fromStdString(serialNumber)};
    }

    uint32_t updateIdAfterUnreadNodes(uint32_t before) {
        // The identity reads run tasks of their own, which moved the update id: taking the id
        // from before the build would read every node again at every poll. Read before the
        // statuses, so that a task ending after the look at them still moves the id past the one
        // kept. An id that cannot be read keeps the one from before: the next poll builds again.
        uint32_t after = before;
        try {
            after = DN::getUpdateId(m_network);
        } catch (...) {
            return before;
        }
        const bool readable = std::any_of(
            m_read.unread.begin(), m_read.unread.end(), [&](const MdnBrowserModel::UnreadNode& node) {
                if (!node.busy)
                    return false;
                try {
                    return DN::nodeGetStatus(m_network, node.handle) == DN::NodeStatus::Idle;
                } catch (...) {
                    return false;
                }
            });
        // A node whose task ended during the build is read at the next poll.
        return readable ? before : after;
    }

    const DeviceLibraries::DeviceUpdatePtr m_library;
    const MdnBrowserModel::NetworkPtr m_network;
    const std::vector<uint32_t> m_nodes;
    MdnBrowserModel::TreeRead m_read;
};

} // namespace

void MdnBrowserModel::startBuild(const std::vector<uint32_t>& nodes, uint32_t updateId) {
    // Bound here: the bindings are the GUI thread's to make.
    DeviceLibraries::DeviceUpdatePtr library = m_libraries.deviceUpdate();
    const quint64 ticket = ++m_ticket;
    setBusy(true);
    m_calls.post([this, ticket, nodes, updateId, library = std::move(library),
                  network = m_network]() -> LibraryCallQueue::Delivery {
        auto read = std::make_shared<TreeRead>(TreeReader(library, network, nodes).read(updateId));
        return [this, ticket, nodes, read] { buildArrived(ticket, nodes, *read); };
    });
}

void MdnBrowserModel::buildArrived(quint64 ticket, const std::vector<uint32_t>& nodes, const TreeRead& read) {
    // A build for a network let go or replaced meanwhile tells nothing of the network now held.
    if (ticket != m_ticket)
        return;
    guardQmlCall("MdnBrowserModel::refreshDevicesTree", [&] {
        for (const std::string& failure : read.failures)
            Details::logQmlCallFailure("MdnBrowserModel::appendChildren", failure.c_str());
        m_lastNodeList = nodes;
        m_unreadNodes = read.unread;
        rebuildTree(read.records);
        if (!m_unreadNodes.empty())
            m_lastUpdateId = read.updateIdAfter;
    });
    setBusy(false);
    if (std::exchange(m_pollAfterBuild, false))
        refreshDevicesTree(std::exchange(m_refreshAnywayAfterBuild, false));
}

void MdnBrowserModel::rebuildTree(const std::vector<NodeRecord>& records) {
    const QList<MdnTreeNode*> dropped = m_deviceTree->takeChildNodes();
    emit m_deviceTree->changed();
    std::vector<MdnTreeNode*> made;
    made.reserve(records.size());
    for (const NodeRecord& record : records) {
        MdnTreeNode* parent = record.parent < 0 ? m_deviceTree : made[static_cast<size_t>(record.parent)];
        auto* node =
            new MdnTreeNode(parent, record.name, record.uniqueNodeId, parent->level() + 1, record.handle);
        parent->appendChild(node);
        made.push_back(node);
    }
    emit m_deviceTree->changed();
    visitBelow(m_deviceTree, [](MdnTreeNode* node) { emit node->changed(); });
    emit deviceTreeChanged();
    refreshSelectedNodeHandle();
    // Only now: QML has let go of the old nodes on the signals above, and a view that still
    // holds one sees it as null once it is gone, never a dangling pointer.
    for (MdnTreeNode* node : dropped)
        node->deleteLater();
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
