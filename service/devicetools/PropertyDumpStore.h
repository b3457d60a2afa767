#pragma once

#include "Naming/PlainName.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace OndrixService {

// Property dumps on disk: named snapshots of a node's properties, one folder per dump below the
// base folder and one file per property holding exactly the value's bytes. A name with "/" is
// kept in subfolders ("sys/HardwareName" is the file HardwareName in the folder sys). A dump is
// named after the node's unique id, followed by "_tmp" or by the local time.
//
// A dump's name is one plain name (the file store's rule for its groups and keys): a name that is
// empty, ".", "..", holds "/", "\" or a zero character, is longer than a folder's name may be, or
// whose folder resolves outside the base folder (a link), names no dump and touches nothing; a
// key with such a segment is not written. A save writes the new dump beside the old one and swaps
// it in only once every file is on disk, so a failed or killed save leaves the old dump whole: a
// restore after a firmware update deletes from the node every editable key its dump lacks.
//
// QtCore only; every operation logs its failures (category lcDeviceTools) and never throws on
// its own account.
class PropertyDumpStore {
public:
    // Property name to value bytes.
    using Properties = QMap<QString, QByteArray>;

    // A file larger than this is no value of a node's property and is read as empty.
    static constexpr qint64 kMaxValueBytes = 16 << 20;
    // A dump's name is its folder's name: at most the bytes (UTF-8) a file name holds.
    static constexpr int kMaxDumpNameBytes = int(OndrixFramework::kMaxPlainNameBytes);

    // Over the base folder; an empty one holds no dumps and takes none.
    explicit PropertyDumpStore(QString baseFolder);

    // The writable application data folder + "/mdnProperties", found once on first use.
    static QString programBaseFolder();

    const QString& baseFolder() const { return m_baseFolder; }

    // Replaces the dump by the properties, making the base folder when it is missing. False
    // (logged) when the name names no dump or the new dump could not be put in place; the old
    // dump, if any, then stays as it was.
    bool save(const Properties& properties, const QString& dumpName) const;
    // The dump's properties; empty when there is no such dump.
    Properties load(const QString& dumpName) const;
    bool exists(const QString& dumpName) const;
    // Removes the dump. False (logged) when the name names no dump or a file stayed; a dump that
    // is not there is no failure.
    bool remove(const QString& dumpName) const;
    // The dumps of the node whose unique id is the part of their name before the first "_", in
    // byte order of their names; a save in progress is none.
    QStringList dumpsOf(const QString& uniqueNodeId) const;

    // uniqueNodeId + "_tmp", or + the time as "_MM.dd-hh.mm.ss".
    static QString dumpName(const QString& uniqueNodeId, bool tmp,
                            const QDateTime& at = QDateTime::currentDateTime());

    static bool isSafeDumpName(const QString& name);
    static bool isSafeKey(const QString& key);

private:
    // The dump's folder, or none when the name names no dump (logged for `operation` if given).
    std::optional<QString> dumpFolder(const char* operation, const QString& dumpName) const;
    bool isInsideBase(const QString& path) const;
    // Writes the properties into the empty folder; false (logged) at the first file that fails.
    bool writeDump(const Properties& properties, const QString& folder, const QString& dumpName) const;
    void readFolder(const QString& folder, const QString& keyPrefix, Properties& into) const;

    const QString m_baseFolder;
};

} // namespace OndrixService
