#include "entities/StorageEntitiesUtils.h"

#include "entities/RecordBytes.h"
#include "entities/links/EntityLink.h"
#include "entities/links/EntityPayload.h"
#include "entities/records/VuntEnvironment.h"
#include "shell/ShareDialogImpl.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace OndrixService {
namespace {

constexpr const char* kUnknownExceptionText = "Unknown exception";

QString messageOf(const std::exception& e) {
    const char* what = e.what();
    return what != nullptr && *what != '\0' ? QString::fromUtf8(what)
                                            : QString::fromLatin1(kUnknownExceptionText);
}

void logException(const char* method, const QString& message) {
    qDebug().noquote()
        << QStringLiteral("exception in StorageEntitiesUtils::%1: %2").arg(QLatin1String(method), message);
}

// Runs one invokable's work; an exception is logged with the method's name and gives `fallback`.
template <typename Result, typename Work> Result guarded(const char* method, Result fallback, Work&& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        logException(method, messageOf(e));
    } catch (...) {
        logException(method, QString::fromLatin1(kUnknownExceptionText));
    }
    return fallback;
}

std::string toStdString(const QString& text) {
    return text.toUtf8().toStdString();
}

QString toQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

EntityPayload::Bytes bytesOf(const QVariant& value) {
    return toRecordBytes(value.toByteArray());
}

QClipboard* clipboard() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        throw std::runtime_error("no clipboard without the application object");
    }
    QClipboard* board = QGuiApplication::clipboard();
    if (board == nullptr) {
        throw std::runtime_error("no clipboard");
    }
    return board;
}

ShareDialogImpl* createShareDialog() {
    try {
        return ShareDialogImpl::create();
    } catch (const std::exception& e) {
        logException("StorageEntitiesUtils", messageOf(e));
    } catch (...) {
        logException("StorageEntitiesUtils", QString::fromLatin1(kUnknownExceptionText));
    }
    return nullptr;
}

} // namespace

StorageEntitiesUtils::StorageEntitiesUtils(QObject* parent)
    : StorageEntitiesUtils(std::unique_ptr<ShareDialogImpl>(createShareDialog()), parent) {}

StorageEntitiesUtils::StorageEntitiesUtils(std::unique_ptr<ShareDialogImpl> shareDialog, QObject* parent)
    : QObject(parent), shareDialog(std::move(shareDialog)) {}

StorageEntitiesUtils::~StorageEntitiesUtils() = default;

QString StorageEntitiesUtils::getEnvironmentKind(QVariant environmentRawData) {
    return guarded("getEnvironmentKind", QString(),
                   [&] { return toQString(VuntEnvironment::deserialize(bytesOf(environmentRawData)).kind); });
}

QString StorageEntitiesUtils::readDataFromClipboard() {
    return guarded("readDataFromClipboard", QString(), [&] {
        const QString text = clipboard()->text();
        return validateEntityUrl(text) ? text : QString();
    });
}

bool StorageEntitiesUtils::validateEntityUrl(QString url) {
    return guarded("validateEntityUrl", false,
                   [&] { return !parseEntityUrl(url).contains(QLatin1String(EntityLink::kErrorKey)); });
}

bool StorageEntitiesUtils::validateEntityData(QString data) {
    return guarded("validateEntityData", false, [&] { return EntityPayload::isValid(toStdString(data)); });
}

QString StorageEntitiesUtils::entityDataRawToEncoded(QVariant data) {
    return guarded("entityDataRawToEncoded", QString(),
                   [&] { return toQString(EntityPayload::encode(bytesOf(data))); });
}

QVariant StorageEntitiesUtils::entityDataEncodedToRaw(QString data) {
    return guarded("entityDataEncodedToRaw", QVariant(), [&] {
        const auto record = EntityPayload::decode(toStdString(data));
        if (!record) {
            return QVariant();
        }
        return QVariant(toQByteArray(*record));
    });
}

QString StorageEntitiesUtils::linkOf(const QString& type, const QVariant& rawEntityData,
                                     const QString& name) {
    return buildEntityUrl(type, entityDataRawToEncoded(rawEntityData), name, false, false);
}

void StorageEntitiesUtils::copyLink(QString type, QVariant rawEntityData, QString name) {
    guarded("copyLink", 0, [&] {
        clipboard()->setText(linkOf(type, rawEntityData, name));
        return 0;
    });
}

bool StorageEntitiesUtils::share(QString type, QVariant rawEntityData, QString name) {
    // The share sheet's failures are logged as "share" directly followed by their message.
    try {
        if (!shareDialog) {
            throw std::runtime_error("no share sheet");
        }
        shareDialog->setLink(toStdString(linkOf(type, rawEntityData, name)));
        shareDialog->show();
        return true;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("share") + messageOf(e);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("share") + QString::fromLatin1(kUnknownExceptionText);
    }
    return false;
}

QString StorageEntitiesUtils::buildEntityUrl(QString type, QString data, QString name, bool silent,
                                             bool setAsDefault) {
    return guarded("buildEntityUrl", QString(), [&] {
        return toQString(
            EntityLink::build(toStdString(type), toStdString(data), toStdString(name), silent, setAsDefault));
    });
}

QVariantMap StorageEntitiesUtils::parseEntityUrl(QString qurl) {
    // Every UTF-16 unit takes at least one UTF-8 byte: a text this long is refused unconverted.
    if (static_cast<std::size_t>(qurl.size()) > EntityLink::kMaxLinkBytes) {
        return QVariantMap{
            {QLatin1String(EntityLink::kErrorKey), QLatin1String(EntityLink::kUrlIsTooLongText)}};
    }
    EntityLink::Entries entries;
    QString error;
    try {
        EntityLink::parse(toStdString(qurl), entries, [](const EntityLink::Entries& parameters) {
            QString text = QStringLiteral("uri parameters: ");
            for (const auto& entry : parameters) {
                text += toQString(entry.first) + QStringLiteral(" : ") + toQString(entry.second) +
                        QStringLiteral("\r\n");
            }
            qDebug().noquote() << text;
        });
    } catch (const std::exception& e) {
        error = QStringLiteral("exception while parsing url: ") + messageOf(e);
    } catch (...) {
        error = QStringLiteral("unknown exception while parsing url");
    }
    // Converting what was found can fail only for want of memory; the map then stays empty.
    QVariantMap result;
    try {
        for (const auto& entry : entries) {
            result.insert(toQString(entry.first), toQString(entry.second));
        }
        if (!error.isNull()) {
            result.insert(QLatin1String(EntityLink::kErrorKey), error);
        }
    } catch (...) {
        result.clear();
        result.insert(QLatin1String(EntityLink::kErrorKey),
                      QStringLiteral("unknown exception while parsing url"));
    }
    return result;
}

} // namespace OndrixService
