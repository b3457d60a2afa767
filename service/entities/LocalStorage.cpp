#include "entities/LocalStorage.h"

#include "entities/core/DefaultEntries.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <QDebug>

#include <exception>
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
            m_storage.reset();
            return;
        }
        if (!m_storage) {
            qCWarning(lcEntities).noquote()
                << "Local storage unavailable: the storage service cannot be reached";
            return;
        }
        try {
            installDefaultEntries(*m_storage.get());
        } catch (const DefaultEntriesStopped& e) {
            qCWarning(lcEntities).noquote()
                << "Default storage entries not prepared:" << QString::fromUtf8(e.what());
        } catch (const std::exception&) {
            // A storage failure ends the procedure quietly; the next start runs it again.
        }
    });
}

} // namespace OndrixService
