/*
 * Opens the local storage while the object is being constructed and prepares its default entries.
 * Both constructors leave a library in the base class, bound or given, and openAndPrepare then
 * gets the storage interface from it. When a step fails, a warning is logged and m_storage stays
 * null, which the inherited operations answer neutrally.
 */
#include "entities/LocalStorage.h"

#include "entities/core/DefaultEntries.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <QDebug>

#include <utility>

namespace OndrixService {

using Ondrix::InterfaceContract::checkResult;

LocalStorage::LocalStorage(QObject* parent) : Storage(parent) {
    openAndPrepare();
}

LocalStorage::LocalStorage(LibraryPtr library, QObject* parent)
    : Storage(std::move(library), nullptr, parent) {
    openAndPrepare();
}

void LocalStorage::openAndPrepare() {
    // The QML engine constructs this object: nothing may leave the constructor.
    guardQmlCall(QmlCallLog{"Local storage: unexpected failure while opening the store: "}, [&] {
        if (!m_library) {
            qCWarning(lcEntities).noquote()
                << "Local storage unavailable: the storage client library cannot be bound";
            return;
        }
        const bool created = guardQmlCall(QmlCallLog{"Local storage unavailable: "}, false, [&] {
            checkResult(m_library, m_library->createLocalStorage(m_storage.put()));
            return true;
        });
        if (!created) {
            // A failed call may have left something in m_storage; clearing it keeps hasStorage()
            // false.
            m_storage.reset();
            return;
        }
        // The call can succeed and still deliver no interface, so this case needs its own warning.
        if (!m_storage) {
            qCWarning(lcEntities).noquote()
                << "Local storage unavailable: the storage service cannot be reached";
            return;
        }
        // A group that failed is left as far as it got; the next start runs the procedure again.
        for (const DefaultEntriesFailure& failure : installDefaultEntries(*m_storage.get())) {
            // A failure without a key gives "in group placement: ...", one with a key "in group
            // placement, key k: ...".
            const QString key = failure.key.empty()
                                    ? QString()
                                    : QStringLiteral(", key %1").arg(QString::fromStdString(failure.key));
            // One arg() call fills all three places at once, so a "%1" inside a key or error text
            // is not replaced in turn.
            qCWarning(lcEntities).noquote()
                << QStringLiteral("Default storage entries not prepared in group %1%2: %3")
                       .arg(QString::fromStdString(failure.group), key, QString::fromStdString(failure.text));
        }
    });
}

} // namespace OndrixService
