/*
 * Maps an environment's name and record to one file path and moves a routing between that path and
 * memory. Loading and saving build the path through the same function, so a record with another
 * hash text leads to another file and an older routing is not picked up for it. The name part
 * holds no dot of its own, which lets saving recognise the environment's older files by prefix and
 * length. Problems are logged and come back as an empty result or false, including the exceptions
 * the parser throws.
 */
#include "environment/RoutingFileStore.h"

#include "environment/core/RoutingFile.h"
#include "shell/Logging.h"
#include "shell/RecordBytes.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace OndrixService {

namespace {

// Longer encoded names become a digest, so a file name stays far below the file system's limit.
constexpr int kMaxEncodedNameBytes = 200;

// Works on UTF-8 bytes, so one letter outside ASCII becomes several escapes: a space gives "%20"
// and é gives "%C3%A9". A dot is escaped too ("%2E"), which keeps the dot before the hash text the
// only one in a file name.
QString encodeName(const QString& name) {
    QByteArray encoded;
    for (const char c : name.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '_' || byte == '-') {
            encoded.append(c);
        } else {
            encoded.append('%');
            encoded.append(QByteArray::number(byte >> 4, 16).toUpper());
            encoded.append(QByteArray::number(byte & 15, 16).toUpper());
        }
    }
    // The length is tested after encoding, where one byte can have grown to three. The digest form
    // is always 66 characters: "%%" and 64 hex digits.
    if (encoded.size() > kMaxEncodedNameBytes) {
        // Percent-encoding never puts "%%" in a name, so a digest cannot meet a real name.
        return QStringLiteral("%%") +
               QString::fromLatin1(
                   QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    return QString::fromLatin1(encoded);
}

// Exactly the prefix and a 6-character hash text.
bool isRoutingFileOf(const QString& fileName, const QString& prefix) {
    // For the prefix "lab." a match has 4 + 6 = 10 characters. Files of an environment called
    // "lab.b" start with "lab%2Eb." and so do not match.
    if (fileName.size() != prefix.size() + 6 || !fileName.startsWith(prefix)) {
        return false;
    }
    for (int i = prefix.size(); i < fileName.size(); ++i) {
        const QChar c = fileName[i];
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_')) {
            return false;
        }
    }
    return true;
}

} // namespace

RoutingFileStore::RoutingFileStore(QString folder) : m_folder(std::move(folder)) {}

QString RoutingFileStore::defaultFolder() {
    // The location depends on the application's name, so that must be set before the first call; a
    // later change has no effect here.
    static const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/routing");
    return folder;
}

QString RoutingFileStore::fileName(const QString& environmentName, const QByteArray& record) {
    return encodeName(environmentName) + QLatin1Char('.') +
           QString::fromStdString(RoutingFile::hashText(toRecordBytes(record)));
}

std::optional<RoutingState> RoutingFileStore::load(const QString& environmentName, const QByteArray& record,
                                                   const RigidEditorField& field) const {
    const QString path = m_folder + QLatin1Char('/') + fileName(environmentName, record);
    QFile file(path);
    if (!file.exists()) {
        qCDebug(lcEnvironment).nospace() << "RoutingEvaluatorModel::loadRouting: file not exist: " << path;
        return std::nullopt;
    }
    const qint64 limit = static_cast<qint64>(RoutingFile::maxSize(field));
    // Tested before opening, so an oversized file is refused without reading its contents.
    if (file.size() > limit) {
        qCWarning(lcEnvironment).nospace()
            << "RoutingEvaluatorModel::loadRouting: " << path << " has " << file.size()
            << " bytes, more than a routing of this field can have (" << limit << ")";
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcEnvironment).nospace()
            << "RoutingEvaluatorModel::loadRouting: cannot read " << path << ": " << file.errorString();
        return std::nullopt;
    }
    // The extra byte keeps a file that grew after the size test from being cut to an acceptable
    // length, while the read stays bounded.
    const QByteArray bytes = file.read(limit + 1);
    try {
        return RoutingFile::parse(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size()), field);
    } catch (const std::exception& e) {
        qCWarning(lcEnvironment).nospace()
            << "RoutingEvaluatorModel::loadRouting: " << path << ": " << e.what();
        return std::nullopt;
    }
}

bool RoutingFileStore::save(const QString& environmentName, const QByteArray& record,
                            const RoutingState& state) const {
    const QString name = fileName(environmentName, record);
    if (!QDir().mkpath(m_folder)) {
        qCWarning(lcEnvironment).nospace() << "mkdir failed: " << m_folder;
        return false;
    }
    const std::vector<uint8_t> body = RoutingFile::serialize(state);
    QSaveFile file(m_folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcEnvironment).nospace() << "RoutingEvaluatorModel::saveRouting: cannot write "
                                           << file.fileName() << ": " << file.errorString();
        return false;
    }
    // The bytes go to a temporary file that replaces the target only in commit. Returning before a
    // successful commit discards it and leaves an earlier file of the same name untouched.
    if (file.write(reinterpret_cast<const char*>(body.data()), static_cast<qint64>(body.size())) !=
            static_cast<qint64>(body.size()) ||
        !file.commit()) {
        qCWarning(lcEnvironment).nospace() << "RoutingEvaluatorModel::saveRouting: writing "
                                           << file.fileName() << " failed: " << file.errorString();
        return false;
    }
    // Only now, with the new file in place, the environment's older routing goes.
    const QString prefix = encodeName(environmentName) + QLatin1Char('.');
    const QStringList files = QDir(m_folder).entryList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QString& other : files) {
        // The file just saved matches the prefix as well, so it is excluded by name. A failed
        // removal does not fail the save, because loading asks for the full name and never looks
        // at the leftovers.
        if (other != name && isRoutingFileOf(other, prefix) &&
            !QFile::remove(m_folder + QLatin1Char('/') + other)) {
            qCWarning(lcEnvironment).nospace()
                << "RoutingEvaluatorModel::saveRouting: could not remove the older " << other;
        }
    }
    return true;
}

} // namespace OndrixService
