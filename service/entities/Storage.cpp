#include "entities/Storage.h"

#include "shell/LibraryBindings.h"
#include "shell/LibraryLoader.h"
#include "shell/QmlBoundary.h"

#include <Ondrix/StorageClient/StorageCalls.h>

#include <string>
#include <utility>

namespace OndrixService {

namespace StorageClient = Ondrix::StorageClient;

namespace {

// Each storage failure is logged with its operation's text followed by the library's text.
constexpr QmlCallLog kReadFailed{"Failed to read from storage "};
constexpr QmlCallLog kWriteFailed{"Failed to write to storage "};
constexpr QmlCallLog kRemoveFailed{"Failed to remove from storage "};
constexpr QmlCallLog kIterateFailed{"Failed to iterate storage "};
constexpr QmlCallLog kExistsFailed{"Failed to check storage existence "};

// Runs one storage call; a failure is logged as log says and reported as false.
template <class F> bool attempt(const QmlCallLog& log, F&& body) {
    return guardQmlCall(log, false, [&] {
        body();
        return true;
    });
}

} // namespace

Storage::Storage(QObject* parent) : QObject(parent), m_library(bindStorageClientLibrary()) {}

Storage::Storage(LibraryPtr library, StoragePtr storage, QObject* parent)
    : QObject(parent), m_library(std::move(library)), m_storage(std::move(storage)) {}

Storage::~Storage() {
    // The storage goes before the library that made it.
    m_storage.reset();
    m_library.reset();
}

Storage::LibraryPtr Storage::bindStorageClientLibrary() {
    return guardQmlCall(QmlCallLog{"Failed to bind the storage client library "}, LibraryPtr(), [] {
        LibraryPtr library;
        // Nobody keeps the loader but the library it binds: it deletes itself when the library
        // cannot be bound, and lives on in the library's list of unloaders otherwise.
        auto* loader = new LibraryLoader<Ondrix::StorageClient::ILibrary>(kStorageClientLibraryName);
        loader->queryLibraryInterface(library);
        return library;
    });
}

std::optional<QString> Storage::tryRead(const QString& group, const QString& key) {
    if (!m_storage)
        return std::nullopt;
    std::string value;
    const bool done = attempt(
        kReadFailed, [&] { value = StorageClient::read(m_storage, group.toStdString(), key.toStdString()); });
    if (!done)
        return std::nullopt;
    return QString::fromStdString(value);
}

bool Storage::tryWrite(const QString& group, const QString& key, const QString& data) {
    if (!m_storage)
        return false;
    return attempt(kWriteFailed, [&] {
        StorageClient::write(m_storage, group.toStdString(), key.toStdString(), data.toStdString());
    });
}

bool Storage::tryRemove(const QString& group, const QString& key) {
    if (!m_storage)
        return false;
    return attempt(kRemoveFailed,
                   [&] { StorageClient::remove(m_storage, group.toStdString(), key.toStdString()); });
}

std::optional<QString> Storage::tryNext(const QString& group, const QString& key) {
    if (!m_storage)
        return std::nullopt;
    std::string following;
    const bool done = attempt(kIterateFailed, [&] {
        following = StorageClient::next(m_storage, group.toStdString(), key.toStdString());
    });
    if (!done)
        return std::nullopt;
    return QString::fromStdString(following);
}

// The methods QML calls: a storage failure is logged by the try* method with its own text; what
// is left to the guard (a failure to allocate the result) is unexpected and logged as such.
QString Storage::read(QString group, QString key) {
    return guardQmlCall("Storage::read", QString(), [&] { return tryRead(group, key).value_or(QString()); });
}

void Storage::write(QString group, QString key, QString data) {
    guardQmlCall("Storage::write", [&] { tryWrite(group, key, data); });
}

void Storage::remove(QString group, QString key) {
    guardQmlCall("Storage::remove", [&] { tryRemove(group, key); });
}

QString Storage::next(QString group, QString key) {
    return guardQmlCall("Storage::next", QString(), [&] { return tryNext(group, key).value_or(QString()); });
}

QStringList Storage::entryNames(const QString& group) {
    QStringList names;
    QString key;
    for (int step = 0; step <= kMaxGroupEntries; ++step) {
        key = next(group, key);
        if (key.isEmpty())
            break;
        if (key != QLatin1String(kDefaultKey))
            names.append(key);
    }
    return names;
}

bool Storage::exists() {
    if (!m_storage)
        return false;
    bool answers = false;
    const bool done = attempt(kExistsFailed, [&] { answers = StorageClient::exists(m_storage); });
    return done && answers;
}

} // namespace OndrixService
