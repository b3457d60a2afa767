#include "entities/Storage.h"

#include "shell/LibraryBindings.h"
#include "shell/LibraryLoader.h"

#include <QDebug>

#include <exception>
#include <string>
#include <utility>

namespace OndrixService {

using Ondrix::InterfaceContract::checkResult;
using Ondrix::InterfaceContract::LibraryLoader;
using Ondrix::InterfaceContract::stringOut;
using Ondrix::InterfaceContract::toArrayIn;

namespace {

constexpr const char* kReadFailed = "Failed to read from storage ";
constexpr const char* kWriteFailed = "Failed to write to storage ";
constexpr const char* kRemoveFailed = "Failed to remove from storage ";
constexpr const char* kIterateFailed = "Failed to iterate storage ";
constexpr const char* kExistsFailed = "Failed to check storage existence ";

void logFailure(const char* text, const char* message) {
    qDebug().noquote() << QString::fromUtf8(text) + QString::fromUtf8(message);
}

// Runs one storage call; a failure is logged with text and reported as false.
template <class F> bool attempt(const char* text, F&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        logFailure(text, e.what());
    } catch (...) {
        logFailure(text, "unknown error");
    }
    return false;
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
    LibraryPtr library;
    try {
        // Nobody keeps the loader but the library it binds: it deletes itself when the library
        // cannot be bound, and lives on in the library's list of unloaders otherwise.
        auto* loader = new LibraryLoader<Ondrix::StorageClient::ILibrary>(kStorageClientLibraryName);
        loader->queryLibraryInterface(library);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Failed to bind the storage client library" << e.what();
        library.reset();
    }
    return library;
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
    try {
        return tryRead(group, key).value_or(QString());
    } catch (...) {
        return {};
    }
}

void Storage::write(QString group, QString key, QString data) {
    try {
        tryWrite(group, key, data);
    } catch (...) {
    }
}

void Storage::remove(QString group, QString key) {
    try {
        tryRemove(group, key);
    } catch (...) {
    }
}

QString Storage::next(QString group, QString key) {
    try {
        return tryNext(group, key).value_or(QString());
    } catch (...) {
        return {};
    }
}

bool Storage::exists() {
    if (!m_storage)
        return false;
    Ondrix::InterfaceContract::Bool answers;
    const bool done = attempt(kExistsFailed, [&] { checkResult(m_storage, m_storage->exists(&answers)); });
    return done && static_cast<bool>(answers);
}

} // namespace OndrixService
