#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace OndrixService {

class ShareDialogImpl;

// Share links for QML ("StorageEntitiesUtilsCpp"): builds an entity's link, puts it on the
// clipboard or hands it to the share sheet, reads links back from the clipboard and parses
// links that other programs send. Links are untrusted text; the parsing itself lives in the
// Qt-free EntityLink and EntityPayload. No exception leaves an invokable: each logs and returns
// its empty answer.
class StorageEntitiesUtils : public QObject {
    Q_OBJECT
public:
    explicit StorageEntitiesUtils(QObject* parent = nullptr);
    // With a given share sheet (null: sharing fails with a log line).
    explicit StorageEntitiesUtils(std::unique_ptr<ShareDialogImpl> shareDialog, QObject* parent = nullptr);
    ~StorageEntitiesUtils() override;

    // The kind of an environment container record; empty when the bytes are not one.
    Q_INVOKABLE QString getEnvironmentKind(QVariant environmentRawData);
    // The clipboard text when it is a link, else empty. The payload's checksum is not checked.
    Q_INVOKABLE QString readDataFromClipboard();
    Q_INVOKABLE bool validateEntityUrl(QString url);
    // True when the payload text's checksum matches its record bytes.
    Q_INVOKABLE bool validateEntityData(QString data);
    Q_INVOKABLE QString entityDataRawToEncoded(QVariant data);
    // The record bytes of a payload text (checksum dropped unchecked); invalid on failure.
    Q_INVOKABLE QVariant entityDataEncodedToRaw(QString data);
    Q_INVOKABLE void copyLink(QString type, QVariant rawEntityData, QString name);
    Q_INVOKABLE bool share(QString type, QVariant rawEntityData, QString name);
    Q_INVOKABLE QString buildEntityUrl(QString type, QString data, QString name, bool silent,
                                       bool setAsDefault);
    // The link's parameters, "type" for an environment or placement link, or "error".
    Q_INVOKABLE QVariantMap parseEntityUrl(QString qurl);

private:
    QString linkOf(const QString& type, const QVariant& rawEntityData, const QString& name);

    std::unique_ptr<ShareDialogImpl> m_shareDialog;
};

} // namespace OndrixService
