#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace OndrixService {

// Property dumps: named snapshots of a node's properties on disk, one folder per dump below the
// base folder and one file per property holding exactly the value's bytes. A name with "/" is
// kept in subfolders ("sys/HardwareName" is the file HardwareName in the folder sys). A dump
// is named after the node's unique id, followed by "_tmp" or by the local time.
//
// Names come from QML, so every method checks a dump name, and every key, before it builds a
// path from it: a name that is empty, ".", "..", holds "/", "\" or a zero character, is longer
// than a folder's name may be, or whose folder resolves outside the base folder (a link), names no
// dump; a key with such a segment is not written. A save writes the new dump beside the old one and swaps it
// in only once every file is on disk, so a failed save leaves the old dump whole: a restore after a firmware
// update deletes from the node every editable key its dump lacks.
class MdnPropertyStorageDataModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList propertyDumps READ propertyDumps NOTIFY propertyDumpsChanged)

public:
    // A file larger than this is no value of a node's property and is read as empty.
    static constexpr qint64 kMaxValueBytes = 16 << 20;
    // A dump's name is its folder's name: at most the bytes (UTF-8) a file name holds.
    static constexpr int kMaxDumpNameBytes = 255;

    // Over the program's dump folder (programBaseFolder()).
    explicit MdnPropertyStorageDataModel(QObject* parent = nullptr);
    // Over another base folder.
    explicit MdnPropertyStorageDataModel(QString baseFolder, QObject* parent = nullptr);
    ~MdnPropertyStorageDataModel() override;

    // The writable application data folder + "/mdnProperties", found once on first use.
    static QString programBaseFolder();

    const QString& baseFolder() const { return m_baseFolder; }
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

    static bool isSafeDumpName(const QString& name);
    static bool isSafeKey(const QString& key);

signals:
    void propertyDumpsChanged();

private:
    // The dump's folder, or none when the name names no dump.
    std::optional<QString> dumpFolder(const QString& dumpName) const;
    bool isInsideBase(const QString& path) const;
    // Writes the map into the empty folder; false (logged) at the first file that fails.
    bool writeDump(const QVariantMap& propertyMap, const QString& folder, const QString& dumpName);
    void readFolder(const QString& folder, const QString& keyPrefix, QVariantMap& into) const;

    const QString m_baseFolder;
    QStringList m_propertyDumps;
};

} // namespace OndrixService
