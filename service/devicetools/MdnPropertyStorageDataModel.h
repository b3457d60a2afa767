#pragma once

#include "devicetools/PropertyDumpStore.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace OndrixService {

// The property dumps of the device tools for QML: the PropertyDumpStore's dumps (their files,
// names and safe swaps are the store's), the list of one node's dumps, and the names of a node's
// dumps. Values arrive as the node's property map and are stored as their bytes.
class MdnPropertyStorageDataModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList propertyDumps READ propertyDumps NOTIFY propertyDumpsChanged)

public:
    static constexpr qint64 kMaxValueBytes = PropertyDumpStore::kMaxValueBytes;
    static constexpr int kMaxDumpNameBytes = PropertyDumpStore::kMaxDumpNameBytes;

    // Over the program's dump folder (programBaseFolder()).
    explicit MdnPropertyStorageDataModel(QObject* parent = nullptr);
    // Over another base folder.
    explicit MdnPropertyStorageDataModel(QString baseFolder, QObject* parent = nullptr);
    ~MdnPropertyStorageDataModel() override;

    static QString programBaseFolder() { return PropertyDumpStore::programBaseFolder(); }

    const QString& baseFolder() const { return m_store.baseFolder(); }
    QVariantList propertyDumps() const;

    // Replaces the dump by the map's entries (name to value bytes).
    Q_INVOKABLE void savePropertyDump(QVariantMap propertyMap, QString dumpName);
    // The dump's entries; empty when there is no such dump.
    Q_INVOKABLE QVariantMap loadPropertyDump(QString dumpName);
    Q_INVOKABLE bool dumpExists(QString dumpName);
    // Lists the dumps of the node whose unique id is the part of their name before the first "_".
    Q_INVOKABLE void reloadPropertyDumps(QString uniqueNodeId);
    Q_INVOKABLE void deleteDump(QString fileName);
    // uniqueNodeId + "_tmp", or + the local time as "_MM.dd-hh.mm.ss".
    Q_INVOKABLE QString getDumpName(QString uniqueNodeId, bool tmp);

    static bool isSafeDumpName(const QString& name) { return PropertyDumpStore::isSafeDumpName(name); }
    static bool isSafeKey(const QString& key) { return PropertyDumpStore::isSafeKey(key); }

signals:
    void propertyDumpsChanged();

private:
    const PropertyDumpStore m_store;
    QStringList m_propertyDumps;
};

} // namespace OndrixService
