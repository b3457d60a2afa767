/*
 * Implements the tree node that QML walks through its content list, with children held as plain
 * pointers next to the QObject ownership. Whoever builds the tree has to call appendChild() as
 * well as pass the parent, since the constructor does not enter the node in its parent's list.
 */
#include "devicetools/MdnTreeNode.h"

#include <utility>

namespace OndrixService {

MdnTreeNode::MdnTreeNode(QObject* parent) : QObject(parent) {}

MdnTreeNode::MdnTreeNode(QObject* parent, QByteArray name, QByteArray uniqueNodeId, int level,
                         uint32_t handle)
    : QObject(parent), m_name(std::move(name)), m_uniqueNodeId(std::move(uniqueNodeId)), m_level(level),
      m_handle(handle) {}

void MdnTreeNode::setLevel(int level) {
    if (level == m_level)
        return;
    m_level = level;
    emit changed();
}

QQmlListProperty<MdnTreeNode> MdnTreeNode::content() {
    return QQmlListProperty<MdnTreeNode>(this, nullptr, &MdnTreeNode::append, &MdnTreeNode::count,
                                         &MdnTreeNode::at, &MdnTreeNode::clear);
}

QList<MdnTreeNode*> MdnTreeNode::takeChildNodes() {
    // Moves the list out in one step, so this node is already empty when the caller handles the
    // former children.
    return std::exchange(m_childNodes, {});
}

int MdnTreeNode::count(QQmlListProperty<MdnTreeNode>* list) {
    return static_cast<MdnTreeNode*>(list->object)->m_childNodes.size();
}

MdnTreeNode* MdnTreeNode::at(QQmlListProperty<MdnTreeNode>* list, int index) {
    const auto& children = static_cast<MdnTreeNode*>(list->object)->m_childNodes;
    // An index out of range gives null instead of reading past the list.
    return index >= 0 && index < children.size() ? children.at(index) : nullptr;
}

void MdnTreeNode::clear(QQmlListProperty<MdnTreeNode>* list) {
    // Forgets the pointers only: the children are not deleted, and changed() is not emitted.
    static_cast<MdnTreeNode*>(list->object)->m_childNodes.clear();
}

// The tree is the network's: QML cannot add nodes to it.
void MdnTreeNode::append(QQmlListProperty<MdnTreeNode>*, MdnTreeNode*) {}

} // namespace OndrixService
