#pragma once

#include "devicetools/DeviceLibraries.h"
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
class MdnBrowserModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(OndrixService::MdnTreeNode* deviceTree READ deviceTree NOTIFY deviceTreeChanged)
    Q_PROPERTY(QString selectedNodeUniqueId READ selectedNodeUniqueId WRITE setSelectedNodeUniqueId NOTIFY
                   selectedNodeUniqueIdChanged)
    Q_PROPERTY(bool editEnabled READ editEnabled NOTIFY editEnabledChanged)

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

private:
    void rebuildTree(const std::vector<uint32_t>& nodes);
    void appendChildren(const std::vector<uint32_t>& nodes, MdnTreeNode* parent);
    MdnTreeNode* makeTreeNode(uint32_t handle, MdnTreeNode* parent);
    NodeHandle findSelectedNode() const;
    bool isIdle(NodeHandle node);
    // After a build that left nodes unread: the update id from which a change is awaited.
    uint32_t updateIdAfterUnreadNodes(uint32_t before);

    // A node of the last build whose identity could not be read (the read failed, or told no
    // hardware name or no serial number), and whether it was busy when it was asked.
    struct UnreadNode {
        uint32_t handle;
        bool busy;
    };

    const DeviceLibraries m_libraries;
    MdnTreeNode* const m_deviceTree;
    std::vector<uint32_t> m_lastNodeList;
    std::vector<UnreadNode> m_unreadNodes;
    NetworkPtr m_network;
    uint32_t m_lastUpdateId = 0xFFFFFFFF;
    QByteArray m_selectedNodeUniqueId;
    NodeHandle m_selectedNodeHandle = 0;
    bool m_editEnabled = false;
};

} // namespace OndrixService
