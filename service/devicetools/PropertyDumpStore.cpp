#include "devicetools/PropertyDumpStore.h"

#include "shell/Logging.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace OndrixService {

namespace {

// Names of a save in progress and of the dump it replaced: the prefix and a digest of the dump's
// name, whose length does not depend on the name's, so a dump name of the longest length a
// folder may have can be staged too. One name always gives the same folder: the next save of the
// dump removes what an interrupted save left. A dump name never holds "\", so neither can be a
// dump, and the listing passes over them.
const QString kSavingPrefix = QStringLiteral(".saving\\");

QString stagingName(const QString& dumpName) {
    return kSavingPrefix +
           QString::fromLatin1(
               QCryptographicHash::hash(dumpName.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The bytes the name takes as a file or folder name.
QByteArray storedName(const QString& name) {
    return QFile::encodeName(name);
}

bool isPlainName(const QString& name) {
    const QByteArray bytes = storedName(name);
    return OndrixFramework::isPlainName(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// A name as a log line shows it: a zero character would end the line there.
QString shown(QString name) {
    return name.replace(QChar(0), QStringLiteral("\\0"));
}

void refused(const char* operation, const QString& name) {
    const int bytes = storedName(name).size();
    if (bytes > PropertyDumpStore::kMaxDumpNameBytes) {
        qCWarning(lcDeviceTools).noquote()
            << QStringLiteral("PropertyDumpStore::%1: the dump name \"%2\" takes %3 bytes, more "
                              "than the %4 bytes a folder name holds")
                   .arg(QLatin1String(operation), shown(logExcerpt(name)), QString::number(bytes),
                        QString::number(PropertyDumpStore::kMaxDumpNameBytes));
        return;
    }
    qCDebug(lcDeviceTools).noquote() << QStringLiteral("PropertyDumpStore::%1: \"%2\" names no dump")
                                            .arg(QLatin1String(operation), shown(name));
}

// The entries of a folder, links and special files left out, in byte order of their names.
QStringList listing(const QString& folder, QDir::Filters kind) {
    QStringList names =
        QDir(folder).entryList(kind | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return names;
}

bool removeFolder(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path);
    return !info.exists() || QDir(path).removeRecursively();
}

// Puts the folder `from` in the place of the folder `to` in one step where the file system can,
// so the dump is never missing; the old dump is then at `from`. False (errno set) when the old
// dump is still in its place.
bool swapFolders(const QString& from, const QString& to) {
    const QByteArray fromPath = QFile::encodeName(from);
    const QByteArray toPath = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, fromPath.constData(), AT_FDCWD, toPath.constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the exchange: the old dump steps aside for a moment.
    const QString aside = from + QStringLiteral(".old");
    const QByteArray asidePath = QFile::encodeName(aside);
    if (!removeFolder(aside) || ::rename(toPath.constData(), asidePath.constData()) != 0)
        return false;
    if (::rename(fromPath.constData(), toPath.constData()) != 0) {
        const int error = errno;
        ::rename(asidePath.constData(), toPath.constData());
        errno = error;
        return false;
    }
    removeFolder(aside);
    return true;
}

// The longest shorter key that the key would need as a folder, if the properties hold one.
QString propertyAbove(const PropertyDumpStore::Properties& properties, const QString& key) {
    for (int slash = key.lastIndexOf(QLatin1Char('/')); slash > 0;
         slash = key.lastIndexOf(QLatin1Char('/'), slash - 1)) {
        if (properties.contains(key.left(slash)))
            return key.left(slash);
    }
    return QString();
}

// True when a segment of the key is longer than a file name may be: the file system could not
// take the key, so the dump could not hold it.
bool hasOverlongSegment(const QString& key) {
    const QStringList segments = key.split(QLatin1Char('/'));
    return std::any_of(segments.begin(), segments.end(), [](const QString& segment) {
        return storedName(segment).size() > PropertyDumpStore::kMaxDumpNameBytes;
    });
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcDeviceTools).noquote() << "cannot open " + path + ": " + file.errorString();
        return false;
    }
    // On disk before the dump is swapped in, so a crash leaves no empty file in a whole dump.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        qCWarning(lcDeviceTools).noquote()
            << "cannot write " + path + ": " + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

PropertyDumpStore::PropertyDumpStore(QString baseFolder) : m_baseFolder(std::move(baseFolder)) {}

QString PropertyDumpStore::programBaseFolder() {
    static const QString base = [] {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Without a data folder there is no base: "/mdnProperties" would be a folder of the system.
        return data.isEmpty() ? QString() : data + QStringLiteral("/mdnProperties");
    }();
    return base;
}

bool PropertyDumpStore::isSafeDumpName(const QString& name) {
    return isPlainName(name);
}

bool PropertyDumpStore::isSafeKey(const QString& key) {
    const QStringList segments = key.split(QLatin1Char('/'));
    return std::all_of(segments.begin(), segments.end(),
                       [](const QString& segment) { return isPlainName(segment); });
}

std::optional<QString> PropertyDumpStore::dumpFolder(const char* operation, const QString& dumpName) const {
    if (!m_baseFolder.isEmpty() && isSafeDumpName(dumpName)) {
        QString folder = m_baseFolder + QLatin1Char('/') + dumpName;
        if (isInsideBase(folder))
            return folder;
    }
    if (operation != nullptr)
        refused(operation, dumpName);
    return std::nullopt;
}

bool PropertyDumpStore::isInsideBase(const QString& path) const {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true; // nothing there yet: the safe name keeps it inside
    // A link in the dump's place, or a base folder that moved under it, leads elsewhere.
    const QString base = QFileInfo(m_baseFolder).canonicalFilePath();
    return !info.isSymLink() && !base.isEmpty() &&
           info.canonicalFilePath() == base + QLatin1Char('/') + info.fileName();
}

bool PropertyDumpStore::save(const Properties& properties, const QString& dumpName) const {
    const std::optional<QString> folder = dumpFolder("save", dumpName);
    if (!folder)
        return false;
    if (!QDir().mkpath(m_baseFolder)) {
        qCWarning(lcDeviceTools).noquote() << "mkdir failed: " + m_baseFolder;
        return false;
    }
    // The new dump is written beside the old one, which stays whole until the new is complete.
    const QString staging = m_baseFolder + QLatin1Char('/') + stagingName(dumpName);
    const auto keepOldDump = [&](const QString& why) {
        removeFolder(staging);
        qCWarning(lcDeviceTools).noquote()
            << QStringLiteral("PropertyDumpStore::save: %1; the dump %2 stays as it was").arg(why, dumpName);
        return false;
    };
    // What an interrupted save left behind.
    if (!removeFolder(staging))
        return keepOldDump(QStringLiteral("cannot remove the leftover ") + staging);
    if (!QDir().mkdir(staging)) {
        qCWarning(lcDeviceTools).noquote() << "mkdir failed: " + staging;
        return false;
    }
    if (!writeDump(properties, staging, dumpName))
        return keepOldDump(QStringLiteral("not every property was written"));
    const bool replacing = QFileInfo(*folder).isDir();
    const bool swapped = replacing ? swapFolders(staging, *folder)
                                   : ::rename(QFile::encodeName(staging).constData(),
                                              QFile::encodeName(*folder).constData()) == 0;
    if (!swapped)
        return keepOldDump(QStringLiteral("cannot move the new dump into place: ") +
                           QString::fromLocal8Bit(std::strerror(errno)));
    // Now the old dump, or nothing.
    removeFolder(staging);
    return true;
}

bool PropertyDumpStore::writeDump(const Properties& properties, const QString& folder,
                                  const QString& dumpName) const {
    for (auto entry = properties.cbegin(); entry != properties.cend(); ++entry) {
        const QString& key = entry.key();
        if (!isSafeKey(key)) {
            // Left out, the key would be deleted from the node by a restore from this dump.
            if (hasOverlongSegment(key)) {
                qCWarning(lcDeviceTools).noquote()
                    << QStringLiteral("PropertyDumpStore::save: a part of the key \"%1\" is longer than "
                                      "the %2 bytes a file name holds")
                           .arg(shown(logExcerpt(key)), QString::number(kMaxDumpNameBytes));
                return false;
            }
            qCWarning(lcDeviceTools).noquote()
                << QStringLiteral("PropertyDumpStore::save: the key \"%1\" is no file name; dump %2 "
                                  "goes without it")
                       .arg(shown(key), dumpName);
            continue;
        }
        // One name cannot be a file and a folder at once; the shorter key, written first, wins.
        const QString above = propertyAbove(properties, key);
        if (!above.isEmpty()) {
            qCWarning(lcDeviceTools).noquote()
                << QStringLiteral("PropertyDumpStore::save: skipped the key \"%1\" of dump %2: \"%3\" "
                                  "is a property itself, so it cannot be a folder")
                       .arg(key, dumpName, above);
            continue;
        }
        const QStringList segments = key.split(QLatin1Char('/'));
        QString path = folder;
        for (int i = 0; i + 1 < segments.size(); ++i) {
            path += QLatin1Char('/') + segments[i];
            if (!QFileInfo(path).isDir() && !QDir().mkdir(path)) {
                qCWarning(lcDeviceTools).noquote() << "mkdir failed: " + path;
                return false;
            }
        }
        if (!writeFile(path + QLatin1Char('/') + segments.last(), entry.value()))
            return false;
    }
    return true;
}

PropertyDumpStore::Properties PropertyDumpStore::load(const QString& dumpName) const {
    Properties properties;
    const std::optional<QString> folder = dumpFolder("load", dumpName);
    if (folder && QFileInfo(*folder).isDir())
        readFolder(*folder, QString(), properties);
    return properties;
}

void PropertyDumpStore::readFolder(const QString& folder, const QString& keyPrefix, Properties& into) const {
    for (const QString& name : listing(folder, QDir::Files)) {
        QFile file(folder + QLatin1Char('/') + name);
        QByteArray value;
        if (file.size() > kMaxValueBytes)
            qCWarning(lcDeviceTools).noquote()
                << QStringLiteral("PropertyDumpStore::load: %1 holds %2 bytes, more than a property; "
                                  "read as empty")
                       .arg(file.fileName())
                       .arg(file.size());
        else if (file.open(QIODevice::ReadOnly))
            value = file.read(kMaxValueBytes);
        into.insert(keyPrefix + name, value);
    }
    for (const QString& name : listing(folder, QDir::Dirs))
        readFolder(folder + QLatin1Char('/') + name, keyPrefix + name + QLatin1Char('/'), into);
}

bool PropertyDumpStore::exists(const QString& dumpName) const {
    const std::optional<QString> folder = dumpFolder(nullptr, dumpName);
    return folder && QFileInfo(*folder).isDir();
}

bool PropertyDumpStore::remove(const QString& dumpName) const {
    const std::optional<QString> folder = dumpFolder("remove", dumpName);
    if (!folder)
        return false;
    if (QFileInfo(*folder).isDir() && !QDir(*folder).removeRecursively()) {
        qCWarning(lcDeviceTools).noquote() << "PropertyDumpStore::remove: could not remove all of " + *folder;
        return false;
    }
    return true;
}

QStringList PropertyDumpStore::dumpsOf(const QString& uniqueNodeId) const {
    QStringList dumps;
    if (m_baseFolder.isEmpty())
        return dumps;
    for (const QString& name : listing(m_baseFolder, QDir::Dirs)) {
        // A save in progress is no dump.
        if (isSafeDumpName(name) && name.section(QLatin1Char('_'), 0, 0) == uniqueNodeId)
            dumps.append(name);
    }
    return dumps;
}

QString PropertyDumpStore::dumpName(const QString& uniqueNodeId, bool tmp, const QDateTime& at) {
    return uniqueNodeId + (tmp ? QStringLiteral("_tmp") : at.toString(QStringLiteral("_MM.dd-hh.mm.ss")));
}

} // namespace OndrixService
