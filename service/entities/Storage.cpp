#include "entities/Storage.h"

#include "shell/LibraryBindings.h"
#include "shell/LibraryLoader.h"
#include "shell/QmlBoundary.h"

#include <string>
#include <utility>

namespace OndrixService {

using Ondrix::InterfaceContract::checkResult;
using Ondrix::InterfaceContract::stringOut;
using Ondrix::InterfaceContract::toArrayIn;

namespace {

// Each storage failure is logged with its operation's text followed by the library's text.
constexpr QmlCallLog kReadFailed{"Failed to read from storage "};
constexpr QmlCallLog kWriteFailed{"Failed to write to storage "};
constexpr QmlCallLog kRemoveFailed{"Failed to remove from storage "};
constexpr QmlCallLog kIterateFailed{"Failed to iterate storage "};
constexpr QmlCallLog kExistsFailed{"Failed to check storage existence "};
// The methods QML calls log through the ones above; what is left (a failure to allocate the
// result) is dropped silently.
constexpr QmlCallLog kQuiet{};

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
    const bool done = attempt(kReadFailed, [&] {
        checkResult(m_storage, m_storage->read(toArrayIn(group.toStdString()), toArrayIn(key.toStdString()),
                                               stringOut(value)));
    });
    if (!done)
        return std::nullopt;
    return QString::fromStdString(value);
}

bool Storage::tryWrite(const QString& group, const QString& key, const QString& data) {
    if (!m_storage)
        return false;
    return attempt(kWriteFailed, [&] {
        checkResult(m_storage, m_storage->write(toArrayIn(group.toStdString()), toArrayIn(key.toStdString()),
                                                toArrayIn(data.toStdString())));
    });
}

bool Storage::tryRemove(const QString& group, const QString& key) {
    if (!m_storage)
        return false;
    return attempt(kRemoveFailed, [&] {
        checkResult(m_storage,
                    m_storage->remove(toArrayIn(group.toStdString()), toArrayIn(key.toStdString())));
    });
}

std::optional<QString> Storage::tryNext(const QString& group, const QString& key) {
    if (!m_storage)
        return std::nullopt;
    std::string following;
    const bool done = attempt(kIterateFailed, [&] {
        checkResult(m_storage, m_storage->next(toArrayIn(group.toStdString()), toArrayIn(key.toStdString()),
                                               stringOut(following)));
    });
    if (!done)
        return std::nullopt;
    return QString::fromStdString(following);
}

// The methods QML calls: not even a failure to allocate the result may leave them.
QString Storage::read(QString group, QString key) {
    return guardQmlCall(kQuiet, QString(), [&] { return tryRead(group, key).value_or(QString()); });
}

void Storage::write(QString group, QString key, QString data) {
    guardQmlCall(kQuiet, [&] { tryWrite(group, key, data); });
}

void Storage::remove(QString group, QString key) {
    guardQmlCall(kQuiet, [&] { tryRemove(group, key); });
}

QString Storage::next(QString group, QString key) {
    return guardQmlCall(kQuiet, QString(), [&] { return tryNext(group, key).value_or(QString()); });
}

bool Storage::exists() {
    if (!m_storage)
        return false;
    Ondrix::InterfaceContract::Bool answers;
    const bool done = attempt(kExistsFailed, [&] { checkResult(m_storage, m_storage->exists(&answers)); });
    return done && static_cast<bool>(answers);
}

} // namespace OndrixService
