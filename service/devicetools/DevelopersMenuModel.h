#pragma once

#include "entities/Storage.h"
#include "entities/core/StorageGroups.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

namespace OndrixService {

// The developers page's choice of update server: the entries of the storage group
// "updateServer" (their names, in the store's order) and the index of the one that ".default"
// names. Choosing an entry writes its name as ".default", which the firmware update reads at its
// next request. The list is read each time a storage is set, the one held too: setting it again
// is how entries added to the store elsewhere appear.
class DevelopersMenuModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(OndrixService::Storage* storage READ storage WRITE setStorage NOTIFY storageChanged)
    Q_PROPERTY(QVariantList updateServersList READ updateServersList WRITE setUpdateServersList NOTIFY
                   updateServersListChanged)
    Q_PROPERTY(int selectedUpdateServerId READ selectedUpdateServerId WRITE setSelectedUpdateServerId NOTIFY
                   selectedUpdateServerIdChanged)

public:
    explicit DevelopersMenuModel(QObject* parent = nullptr) : QObject(parent) {}

    Storage* storage() const { return m_storage; }
    QVariantList updateServersList() const { return m_updateServersList; }
    int selectedUpdateServerId() const { return m_selectedUpdateServerId; }

    // Reads the entries and the chosen one from the storage, also from the one held; no storage
    // empties the list. The index stays where it was when ".default" names no listed entry. All
    // three signals come every time, changed or not.
    void setStorage(Storage* storage) {
        guardQmlCall("DevelopersMenuModel::setStorage", [&] {
            qCDebug(lcDeviceTools) << "set storage";
            m_storage = storage;
            m_updateServersList.clear();
            if (m_storage) {
                const QString group = QLatin1String(kUpdateServerGroup);
                for (const QString& name : m_storage->entryNames(group))
                    m_updateServersList.append(name);
                const QString chosen = m_storage->read(group, QLatin1String(kDefaultKey));
                const int index = m_updateServersList.indexOf(chosen);
                if (index >= 0)
                    m_selectedUpdateServerId = index;
            }
        });
        emit storageChanged();
        emit updateServersListChanged();
        emit selectedUpdateServerIdChanged();
    }

    void setUpdateServersList(const QVariantList& list) {
        if (list == m_updateServersList)
            return;
        m_updateServersList = list;
        emit updateServersListChanged();
    }

    // An index inside the list writes that entry's name as ".default", also when it is the
    // current one; the index is taken even when the store refuses the write (the store says so in
    // its log). Any other index is ignored.
    void setSelectedUpdateServerId(int index) {
        if (index < 0 || index >= m_updateServersList.size())
            return;
        guardQmlCall("DevelopersMenuModel::setSelectedUpdateServerId", [&] {
            if (m_storage)
                m_storage->write(QLatin1String(kUpdateServerGroup), QLatin1String(kDefaultKey),
                                 m_updateServersList.at(index).toString());
        });
        m_selectedUpdateServerId = index;
        emit selectedUpdateServerIdChanged();
    }

signals:
    void storageChanged();
    void updateServersListChanged();
    void selectedUpdateServerIdChanged();

private:
    // Not owned; QML may destroy the storage first.
    QPointer<Storage> m_storage;
    QVariantList m_updateServersList;
    // Nothing chosen until a storage names a listed entry.
    int m_selectedUpdateServerId = -1;
};

} // namespace OndrixService
