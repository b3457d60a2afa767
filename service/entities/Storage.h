#pragma once

#include "entities/core/StorageGroups.h"

#include <Ondrix/InterfaceContract/InterfacePtr.h>
#include <Ondrix/StorageClient/ILibrary.h>
#include <Ondrix/StorageClient/IStorage.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace OndrixService {

// The program's storage object over one storage interface of the storage client library.
// Strings cross as UTF-8; every failure the library reports is logged to the debug stream and
// answered with a neutral result, so no storage failure reaches QML as an exception. While the
// object has no storage interface every operation answers neutrally without logging (the
// subclass that failed to get one says so once).
class Storage : public QObject {
    Q_OBJECT

public:
    using LibraryPtr = Ondrix::InterfaceContract::InterfacePtr<Ondrix::StorageClient::ILibrary>;
    using StoragePtr = Ondrix::InterfaceContract::InterfacePtr<Ondrix::StorageClient::IStorage>;

    // Makes this object's own binding of "OndrixStorageClient"; no storage interface yet.
    explicit Storage(QObject* parent = nullptr);
    // Over an interface the caller already holds; binds no library (tests, other transports).
    Storage(LibraryPtr library, StoragePtr storage, QObject* parent = nullptr);
    ~Storage() override;

    Q_INVOKABLE QString read(QString group, QString key);
    Q_INVOKABLE void write(QString group, QString key, QString data);
    Q_INVOKABLE void remove(QString group, QString key);
    Q_INVOKABLE QString next(QString group, QString key);
    Q_INVOKABLE bool exists();

    // The same operations for native callers that must know whether the store did it. They log
    // like the methods above; a missing storage interface counts as a failure.
    std::optional<QString> tryRead(const QString& group, const QString& key);
    bool tryWrite(const QString& group, const QString& key, const QString& data);
    bool tryRemove(const QString& group, const QString& key);
    std::optional<QString> tryNext(const QString& group, const QString& key);

    // The names of a group's entries (its keys but ".default") in the store's order. A failed step
    // ends the list there (logged as next() does); a store that lists its keys in a cycle is cut
    // off after kMaxGroupEntries steps instead of holding the GUI thread.
    QStringList entryNames(const QString& group);

    bool hasStorage() const { return static_cast<bool>(m_storage); }

protected:
    static LibraryPtr bindStorageClientLibrary();

    LibraryPtr m_library;
    StoragePtr m_storage;
};

} // namespace OndrixService
