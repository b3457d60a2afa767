#pragma once

#include "devicetools/MdnBrowserModel.h"
#include "devicetools/MdnEditableProperty.h"

#include <Ondrix/DeviceNetwork/IPropertyCotask.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QString>
#include <QVariantMap>

#include <cstdint>

namespace OndrixService {

// The property editor of the node selected in a browser model: the node's properties as
// editable entries (the node's keys in its order, then the ones added on the host), reloaded from
// the node, sent back as the differences, and exchanged with property dumps as a name-to-bytes
// map. The node is reached through its property task, held for one reload or send. Entries that
// leave the list are destroyed with deleteLater(): the one leaving may be running the QML call
// that made it leave.
class MdnNodeProperties : public QObject {
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<OndrixService::MdnEditableProperty> data READ data NOTIFY dataChanged)
    Q_PROPERTY(bool edited READ edited WRITE setEdited NOTIFY editedChanged)
    Q_PROPERTY(bool consistent READ consistent WRITE setConsistent NOTIFY consistentChanged)

public:
    // Keys past this many are not read: a node that never ends its key list cannot hold the
    // program for ever.
    static constexpr uint32_t kMaxPropertyCount = 4096;

    explicit MdnNodeProperties(QObject* parent = nullptr);
    ~MdnNodeProperties() override;

    QQmlListProperty<MdnEditableProperty> data();
    const QList<MdnEditableProperty*>& properties() const { return m_properties; }
    bool edited() const { return m_edited; }
    void setEdited(bool edited);
    bool consistent() const { return m_consistent; }
    void setConsistent(bool consistent);

    // Follows the browser's selection from now on.
    Q_INVOKABLE void setMdnBrowser(OndrixService::MdnBrowserModel* inp);
    Q_INVOKABLE void reloadFromDevice();
    // Writes what the user changed and deletes what the user removed; the empty text, or what
    // went wrong.
    Q_INVOKABLE QString sendToDevice();
    Q_INVOKABLE void addEmptyProperty();
    Q_INVOKABLE QString getPropertyValue(QString name);
    // Name to host value of every editable entry that has one: what a property dump keeps.
    Q_INVOKABLE QVariantMap getHostProperties();
    // The node's properties with the map's values wanted: keys of the map become SYNC, MODIFIED or
    // ADDED, editable keys the map lacks REMOVED.
    Q_INVOKABLE void setHostProperties(QVariantMap inp);
    // Kept for the page; entries sync themselves.
    Q_INVOKABLE void syncHostToDevice(int id) { (void)id; }
    Q_INVOKABLE void syncDeviceToHost(int id) { (void)id; }

    // Whether a key is the node's read-only or binary kind.
    static bool isReadOnlyKey(const QByteArray& key);
    static bool isBinaryKey(const QByteArray& key);
    // Whether a name given to an added property is a usable key on its own (its parts between
    // "/" not empty, ".", ".." or made only of characters other than word characters, "." and "-").
    static bool isAcceptableName(const QString& name);

public slots:
    void onPropertyModified();
    void onPropertyNameChanged();
    void onSelectedNodeChanged();

signals:
    void dataChanged();
    void editedChanged();
    void consistentChanged();
    void beforeSwitchNode(QString uniqueNodeId);
    void afterSwitchNode(QString uniqueNodeId);

private:
    using PropertyTaskPtr = Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::IPropertyCotask>;

    // The browser's network and selected node, or an empty network while there is no usable node.
    bool usableNode(MdnBrowserModel::NetworkPtr& network, MdnBrowserModel::NodeHandle& node) const;
    MdnEditableProperty* addEntry(const QString& name, MdnEditableProperty::Value hostValue,
                                  MdnEditableProperty::Value deviceValue, bool editable, bool binary);
    void clearEntries();
    void readProperties(const PropertyTaskPtr& task);
    void writeEntry(const PropertyTaskPtr& task, MdnEditableProperty& entry);
    // Drops the NON_EXISTENT entries; whether there were any.
    bool pruneEntries();

    static int count(QQmlListProperty<MdnEditableProperty>* list);
    static MdnEditableProperty* at(QQmlListProperty<MdnEditableProperty>* list, int index);

    QPointer<MdnBrowserModel> m_browser;
    bool m_edited = false;
    bool m_consistent = false;
    QList<MdnEditableProperty*> m_properties;
    // The selection seen at the previous onSelectedNodeChanged().
    QString m_previousNodeUniqueId;
    bool m_previousNodeMissing = true;
};

} // namespace OndrixService
