#pragma once

#include "entities/Storage.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVector>

#include <cstdint>

namespace OndrixService {

// The list behind the environment and placement pages: one row per entry of one storage group
// (names only; record bytes are read from the store on demand), the group's default entry as a
// property, and every change written through to the store at once. A change the store refuses
// leaves the rows as they were and answers false.
class StorageDataModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(OndrixService::Storage* storage READ getStorage WRITE setStorage NOTIFY storageChanged)
    Q_PROPERTY(QString defaultEntry READ getDefaultEntry WRITE setDefaultEntry NOTIFY defaultEntryChanged)
    Q_PROPERTY(int32_t count READ getCount NOTIFY countChanged)
    Q_PROPERTY(QString storageGroup READ getStorageGroup WRITE setStorageGroup NOTIFY storageGroupChanged)

public:
    static constexpr int kNameRole = Qt::UserRole + 1;
    static constexpr int kDataRole = Qt::UserRole + 2;

    explicit StorageDataModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE virtual bool remove(QString entryName);
    Q_INVOKABLE virtual bool add(QString entryName, QByteArray data);
    Q_INVOKABLE virtual bool update(QString entryName, QString oldEntryName, QByteArray data);
    Q_INVOKABLE virtual bool contains(QString entryName);
    Q_INVOKABLE virtual QString find(QString entryData);
    Q_INVOKABLE int32_t getCount() const;
    Q_INVOKABLE bool checkFileExists(QString file);
    Q_INVOKABLE void reset();
    Q_INVOKABLE void loadData();

    Storage* getStorage() const { return m_storage; }
    void setStorage(Storage* storage);
    QString getDefaultEntry() const { return m_defaultEntry; }
    void setDefaultEntry(const QString& name);
    QString getStorageGroup() const { return m_storageGroup; }
    void setStorageGroup(const QString& group);

signals:
    void countChanged();
    void defaultEntryChanged();
    void storageChanged();
    void storageGroupChanged();

private:
    int findRow(const QString& entryName) const;
    void appendRow(const QString& entryName);

    QVector<QString> m_rows;
    QHash<int, QByteArray> m_roleNames;
    QString m_defaultEntry;
    QString m_storageGroup;
    // Not owned; QML may destroy the storage first.
    QPointer<Storage> m_storage;
};

} // namespace OndrixService
