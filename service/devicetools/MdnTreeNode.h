#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>

#include <cstdint>

namespace OndrixService {

// One node of the browser's device tree: a device node named by its hardware name, with its
// unique node id (hardware name and serial number), its depth and its handle in the network.
// The root has name "root", id "0", level 0 and handle 0. A node is the QObject child of its
// parent node; the child list does not own the children.
class MdnTreeNode : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QQmlListProperty<OndrixService::MdnTreeNode> content READ content NOTIFY changed)
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY changed)
    Q_PROPERTY(int handle READ handle NOTIFY changed)
    Q_PROPERTY(QString uniqueNodeId READ uniqueNodeId NOTIFY changed)

public:
    // Empty name and id, level 0, handle 0: what QML makes.
    explicit MdnTreeNode(QObject* parent = nullptr);
    // name and uniqueNodeId are UTF-8 bytes.
    MdnTreeNode(QObject* parent, QByteArray name, QByteArray uniqueNodeId, int level, uint32_t handle);

    QString name() const { return QString::fromUtf8(m_name); }
    QString uniqueNodeId() const { return QString::fromUtf8(m_uniqueNodeId); }
    const QByteArray& uniqueNodeIdBytes() const { return m_uniqueNodeId; }
    int level() const { return m_level; }
    void setLevel(int level);
    // The handle as QML reads it, and as the network knows it.
    int handle() const { return static_cast<int>(m_handle); }
    uint32_t nodeHandle() const { return m_handle; }

    QQmlListProperty<MdnTreeNode> content();
    const QList<MdnTreeNode*>& childNodes() const { return m_childNodes; }
    void appendChild(MdnTreeNode* child) { m_childNodes.append(child); }
    // Empties the child list and hands the former children to the caller; they stay QObject
    // children of this node.
    QList<MdnTreeNode*> takeChildNodes();

signals:
    void changed();

private:
    static int count(QQmlListProperty<MdnTreeNode>* list);
    static MdnTreeNode* at(QQmlListProperty<MdnTreeNode>* list, int index);
    static void clear(QQmlListProperty<MdnTreeNode>* list);
    static void append(QQmlListProperty<MdnTreeNode>* list, MdnTreeNode* node);

    QByteArray m_name;
    QByteArray m_uniqueNodeId;
    int m_level = 0;
    uint32_t m_handle = 0;
    QList<MdnTreeNode*> m_childNodes;
};

} // namespace OndrixService
