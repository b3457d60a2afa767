#pragma once

#include "devicetools/DeviceLibraries.h"
#include "devicetools/LibraryCallQueue.h"
#include "devicetools/MdnTreeNode.h"

#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

namespace OndrixService {

// The model of the device network browser. It owns the program's one device network, builds the
// tree of its nodes named by their identities, and keeps the user's selection as a unique node
// id, which survives rebuilds and reconnections; the selection's handle is handed out only while
// the node is idle. The page polls refreshDevicesTree(false); the tree is rebuilt only when the
// network's node list changed (or, with refreshAnyway, when its update id changed), and also at
// any change of the update id while a node of the tree is unread: a node running a task (a
// bootloader still in its firmware write) tells no identity, and must be named as soon as it can
// be, or it could not be selected again. Nothing a QML call meets leaves it as an exception:
// failures are logged and leave the tree as it was.
//
// The update id and the node list are read on the calling thread; the parents, statuses and
// identities, which start tasks on the nodes and take as long as a silent node holds them, are
// read on a call queue, and the tree is built from what they told back on the GUI thread. busy is
// true while a build is out; a poll during it is answered by one more poll once it is in. A build
// whose network was let go or replaced meanwhile is dropped.
class MdnBrowserModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(OndrixService::MdnTreeNode* deviceTree READ deviceTree NOTIFY deviceTreeChanged)
    Q_PROPERTY(QString selectedNodeUniqueId READ selectedNodeUniqueId WRITE setSelectedNodeUniqueId NOTIFY
                   selectedNodeUniqueIdChanged)
    Q_PROPERTY(bool editEnabled READ editEnabled NOTIFY editEnabledChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    using NetworkPtr = Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::INetwork>;
    using NodeHandle = Ondrix::DeviceNetwork::NodeHandle;

    // Over the program's library bindings.
    explicit MdnBrowserModel(QObject* parent = nullptr);
    explicit MdnBrowserModel(DeviceLibraries libraries, QObject* parent = nullptr);
    ~MdnBrowserModel() override;

    MdnTreeNode* deviceTree() const { return m_deviceTree; }
    QString selectedNodeUniqueId() const { return QString::fromUtf8(m_selectedNodeUniqueId); }
    void setSelectedNodeUniqueId(const QString& uniqueNodeId);
    bool editEnabled() const { return m_editEnabled; }
    bool busy() const { return m_busy; }

    // For the property editor and the firmware update: the network (empty without one), the
    // selected node while it is usable (else 0), and the libraries the model calls.
    const NetworkPtr& network() const { return m_network; }
    NodeHandle selectedNodeHandle() const { return m_selectedNodeHandle; }
    const DeviceLibraries& libraries() const { return m_libraries; }

    // Makes the device network over the tracking devices' vendor id (setting
    // ONDRIX_USB_VENDOR_ID), product ids 0 and 1, unless the model holds one.
    Q_INVOKABLE void reloadNetwork();
    // Lets go of the network; the tree and the selection stay.
    Q_INVOKABLE void freeNetwork();
    Q_INVOKABLE void refreshDevicesTree(bool refreshAnyway);
    // Resolves the selected id to the handle of an idle node, and says so through
    // editEnabledChanged() and selectedNodeChanged(), also when nothing changed.
    Q_INVOKABLE void refreshSelectedNodeHandle();
    // The page calls it when the firmware dialog opens; there is nothing to write.
    Q_INVOKABLE void writeFiles() {}

signals:
    void deviceTreeChanged();
    void selectedNodeUniqueIdChanged();
    void editEnabledChanged();
    void selectedNodeChanged();
    void busyChanged();

public:
    // A node of a build whose identity could not be read (the read failed, or told no hardware
    // name or no serial number), and whether it was busy when it was asked.
    struct UnreadNode {
        uint32_t handle;
        bool busy;
    };
    // One node as a build read it, in the tree's pre-order; parent indexes an earlier record, or
    // is -1 below the root.
    struct NodeRecord {
        uint32_t handle;
        int parent;
        QByteArray name;
        QByteArray uniqueNodeId;
    };
    // What a build read off the GUI thread.
    struct TreeRead {
        std::vector<NodeRecord> records;
        std::vector<UnreadNode> unread;
        // The update id from which a change is awaited when nodes stayed unread.
        uint32_t updateIdAfter = 0;
        // Texts of the failures that dropped a node, logged on arrival.
        std::vector<std::string> failures;
    };

private:
    void startBuild(const std::vector<uint32_t>& nodes, uint32_t updateId);
    void buildArrived(quint64 ticket, const std::vector<uint32_t>& nodes, const TreeRead& read);
    void rebuildTree(const std::vector<NodeRecord>& records);
    // Drops a build that is out and the polls waiting for it.
    void dropBuild();
    void setBusy(bool busy);
    NodeHandle findSelectedNode() const;
    bool isIdle(NodeHandle node);

    const DeviceLibraries m_libraries;
    MdnTreeNode* const m_deviceTree;
    std::vector<uint32_t> m_lastNodeList;
    std::vector<UnreadNode> m_unreadNodes;
    NetworkPtr m_network;
    uint32_t m_lastUpdateId = 0xFFFFFFFF;
    QByteArray m_selectedNodeUniqueId;
    NodeHandle m_selectedNodeHandle = 0;
    bool m_editEnabled = false;
    bool m_busy = false;
    // A poll came while a build was out, and whether it asked for a full refresh.
    bool m_pollAfterBuild = false;
    bool m_refreshAnywayAfterBuild = false;
    // Moved by every build and every change of the network: only the latest build's result is
    // taken.
    quint64 m_ticket = 0;
    // Last: destroyed first, so no build's result arrives at a half-destroyed model.
    LibraryCallQueue m_calls{this};
};

} // namespace OndrixService
