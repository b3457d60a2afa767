/*
 * Presents one storage group to QML as a list. The rows hold entry names only; a record is read
 * from the store and decoded each time a view asks for it. add, update and remove go to the store
 * first and change the rows once it has accepted, so a refused change does not show. setStorage
 * loads the rows but setStorageGroup does not, so the group is set first or reset() is called
 * afterwards. Storage failures are logged by the Storage object and reach the caller as false or
 * an empty result.
 */
#include "entities/StorageDataModel.h"

#include "entities/EntityNameRules.h"
#include "records/Base64.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"
#include "shell/RecordBytes.h"

#include <QDebug>
#include <QFile>

#include <chrono>
#include <exception>
#include <string>
#include <vector>

using namespace Ondrix::Records;

namespace OndrixService {

namespace {

// Storage carries values as UTF-8 text, which arbitrary record bytes would not survive, so they
// are stored encoded. data() reverses this.
QString encodeRecord(const QByteArray& data) {
    return QString::fromStdString(Base64::encode(toRecordBytes(data)));
}

// A record text that is no Base64url gives no record; the view shows the entry without one.
constexpr QmlCallLog kDecodeFailed{"Failed to decode entry "};
// The prefixes from here on serve unexpected exceptions. A call the store refuses has been logged
// by Storage already and just returns false.
constexpr QmlCallLog kRemoveFailed{"Failed to remove list entry "};
constexpr QmlCallLog kAddFailed{"Failed to add entry to list "};
constexpr QmlCallLog kUpdateFailed{"Failed to update entry in list "};
constexpr QmlCallLog kLoadFailed{"Failed to load data: "};
constexpr QmlCallLog kSaveDefaultFailed{"Failed to save default environment "};

} // namespace

// Delegates reach the roles by these names: "name" is answered from memory, "modelData" costs a
// read from the store.
StorageDataModel::StorageDataModel(QObject* parent) : QAbstractListModel(parent) {
    m_roleNames.insert(kNameRole, "name");
    m_roleNames.insert(kDataRole, "modelData");
}

int StorageDataModel::rowCount(const QModelIndex&) const {
    return m_rows.size();
}

QVariant StorageDataModel::data(const QModelIndex& index, int role) const {
    return guardQmlCall(kDecodeFailed, QVariant(), [&]() -> QVariant {
        if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
            return {};
        const QString& name = m_rows[index.row()];
        if (role == kNameRole)
            return name;
        if (role != kDataRole || !m_storage)
            return {};
        // Nothing is cached, so a view sees the stored record as it is at this moment. A failed
        // read gives an invalid value while the name stays visible.
        const auto text = m_storage->tryRead(m_storageGroup, name);
        if (!text)
            return {};
        return toQByteArray(Base64::decode(text->toStdString()));
    });
}

// Changes the rows alone, not the store, and leaves the new names empty. A row equal to the size
// appends.
bool StorageDataModel::insertRows(int row, int count, const QModelIndex& parent) {
    if (row < 0 || row > m_rows.size() || count < 0)
        return false;
    if (count == 0)
        return true;
    // The last index is inclusive: 3 rows at row 2 are announced as 2 to 4. A count of 0 has no
    // such range, hence the early return.
    beginInsertRows(parent, row, row + count - 1);
    m_rows.insert(row, count, QString());
    endInsertRows();
    return true;
}

// Drops rows without touching the store; remove() deletes the entry there first, and loadData()
// uses this to clear the list.
bool StorageDataModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (row < 0 || count < 0 || row + count > m_rows.size())
        return false;
    if (count == 0)
        return true;
    beginRemoveRows(parent, row, row + count - 1);
    m_rows.remove(row, count);
    endRemoveRows();
    return true;
}

QHash<int, QByteArray> StorageDataModel::roleNames() const {
    return m_roleNames;
}

// The comparison is exact, unlike the one in contains(): with a row "Lab", "lab" gives -1 here but
// true there.
int StorageDataModel::findRow(const QString& entryName) const {
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row] == entryName)
            return row;
    }
    return -1;
}

void StorageDataModel::appendRow(const QString& entryName) {
    const int row = m_rows.size();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(entryName);
    endInsertRows();
}

bool StorageDataModel::remove(QString entryName) {
    return guardQmlCall(kRemoveFailed, false, [&] {
        if (!m_storage || !m_storage->tryRemove(m_storageGroup, entryName))
            return false;
        // The store may hold an entry the list has not loaded, so a missing row is no failure.
        const int row = findRow(entryName);
        if (row >= 0)
            removeRows(row, 1);
        emit countChanged();
        // This runs after the row is gone, so first() is a remaining entry. With rows A and B and
        // default A, removing A makes B the default; removing the last entry stores an empty
        // default.
        if (entryName == m_defaultEntry)
            setDefaultEntry(m_rows.isEmpty() ? QString() : m_rows.first());
        return true;
    });
}

bool StorageDataModel::add(QString entryName, QByteArray data) {
    return guardQmlCall(kAddFailed, false, [&] {
        if (!EntityNameRule::isStorable(entryName)) {
            qCDebug(lcEntities) << "Refused to add an entry of name" << entryName;
            return false;
        }
        if (!m_storage || !m_storage->tryWrite(m_storageGroup, entryName, encodeRecord(data)))
            return false;
        appendRow(entryName);
        // The first entry of a group becomes its default. The row is already in the list by then,
        // so a page reacting to defaultEntryChanged can find it.
        if (m_rows.size() == 1)
            setDefaultEntry(entryName);
        emit countChanged();
        const QModelIndex last = index(m_rows.size() - 1);
        // An empty role list means that all roles may have changed.
        emit dataChanged(last, last, {});
        return true;
    });
}

bool StorageDataModel::update(QString entryName, QString oldEntryName, QByteArray data) {
    return guardQmlCall(kUpdateFailed, false, [&] {
        const auto start = std::chrono::steady_clock::now();
        const bool renamed = entryName != oldEntryName;
        // The name is checked on a rename only, so an entry stored under a name the rules refuse
        // can still get new data.
        if (renamed && !EntityNameRule::isStorable(entryName)) {
            qCDebug(lcEntities) << "Refused to rename an entry to" << entryName;
            return false;
        }
        // The new value is stored before the old one goes, so a failing write loses nothing.
        if (!m_storage || !m_storage->tryWrite(m_storageGroup, entryName, encodeRecord(data)))
            return false;
        // True only if a rename left the old entry behind. Renaming A to B then leaves both in the
        // store, and the update still counts as done because B holds the new data.
        const bool oldKept = renamed && !m_storage->tryRemove(m_storageGroup, oldEntryName);
        const int row = findRow(oldEntryName);
        if (oldKept) {
            // Both entries are in the store now; the rows show both, as a reload would.
            if (findRow(entryName) < 0) {
                appendRow(entryName);
                emit countChanged();
            }
        } else if (row >= 0) {
            // The row keeps its place, and the signal makes views read the record again even if
            // the name is unchanged.
            m_rows[row] = entryName;
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed, {});
        }
        // The default follows a rename. Without one, setDefaultEntry finds the same name and
        // writes nothing.
        if (m_defaultEntry == oldEntryName)
            setDefaultEntry(entryName);
        const auto spent =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        qCDebug(lcEntities).noquote() << "update time: " + QString::number(spent.count());
        return true;
    });
}

// Ignores case, so a page can refuse "lab" when "Lab" exists. It looks at the loaded rows and not
// at the store.
bool StorageDataModel::contains(QString entryName) {
    for (const QString& row : qAsConst(m_rows)) {
        if (row.compare(entryName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString StorageDataModel::find(QString entryData) {
    // Reads that fail are logged by the storage object already; the guard logs only the unexpected.
    return guardQmlCall("StorageDataModel::find", QString(), [&]() -> QString {
        if (!m_storage)
            return {};
        // The stored text is compared, so entryData must be in the encoded form and not the
        // record's bytes. The first match in row order wins, and a failed read ends the search
        // with an empty result.
        for (const QString& row : qAsConst(m_rows)) {
            const auto text = m_storage->tryRead(m_storageGroup, row);
            if (!text)
                return {};
            if (*text == entryData)
                return row;
        }
        return {};
    });
}

int32_t StorageDataModel::getCount() const {
    return rowCount(QModelIndex());
}

bool StorageDataModel::checkFileExists(QString file) {
    // "qrc:/images/x.svg" names the resource ":/images/x.svg"; nothing else is rewritten.
    if (file.startsWith(QLatin1String("qrc:/")))
        file.remove(0, 3);
    return QFile::exists(file);
}

void StorageDataModel::reset() {
    loadData();
}

void StorageDataModel::loadData() {
    guardQmlCall(kLoadFailed, [&] {
        if (!m_rows.isEmpty())
            removeRows(0, m_rows.size());
        if (!m_storage)
            return;
        const QVector<QString> names = m_storage->entryNames(m_storageGroup).toVector();
        if (!names.isEmpty()) {
            // The rows were cleared above, so the whole list can be assigned at once between the
            // two calls. Three names are announced as rows 0 to 2.
            beginInsertRows(QModelIndex(), 0, names.size() - 1);
            m_rows = names;
            endInsertRows();
        }
        // The default is read after the rows are in place, so a page can look it up when the
        // signal arrives.
        if (!m_rows.isEmpty()) {
            m_defaultEntry = m_storage->read(m_storageGroup, QLatin1String(kDefaultKey));
            emit defaultEntryChanged();
        }
    });
}

void StorageDataModel::setStorage(Storage* storage) {
    if (storage == m_storage)
        return;
    // A null storage is allowed: loadData then clears the rows and stops.
    m_storage = storage;
    emit storageChanged();
    loadData();
}

void StorageDataModel::setDefaultEntry(const QString& name) {
    guardQmlCall(kSaveDefaultFailed, [&] {
        // An unchanged name costs no write and sends no signal, so callers need not compare first.
        if (name == m_defaultEntry)
            return;
        // A default the store did not take stays the old one: the page must not show it.
        if (m_storage && !m_storage->tryWrite(m_storageGroup, QLatin1String(kDefaultKey), name))
            return;
        qCDebug(lcEntities).noquote() << "setDefaultEntry " + name;
        m_defaultEntry = name;
        emit defaultEntryChanged();
    });
}

void StorageDataModel::setStorageGroup(const QString& group) {
    if (group == m_storageGroup)
        return;
    // The rows still belong to the previous group until they are loaded again.
    m_storageGroup = group;
    emit storageGroupChanged();
}

} // namespace OndrixService
