/*
 * Converts between raw entity records and share links for QML, leaving the link and payload
 * formats to EntityLink and EntityPayload. Outgoing bytes pass through entityDataRawToEncoded and
 * buildEntityUrl, joined in linkOf, and the text ends on the clipboard or in the share dialog.
 * Incoming text goes through parseEntityUrl, which reports failure as an entry under kErrorKey;
 * validateEntityUrl and readDataFromClipboard rest on that key. The methods run under guardQmlCall
 * with a log prefix and a fallback answer, so a nested call settles its own failure before its
 * caller sees the result. The share dialog, set at construction, is the one piece of state.
 */
#include "entities/StorageEntitiesUtils.h"

#include "links/EntityLink.h"
#include "links/EntityPayload.h"
#include "records/VuntEnvironment.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"
#include "shell/RecordBytes.h"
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

using namespace Ondrix::Records;

namespace OndrixService {
namespace {

// Serves the log lines and also the error text that parseEntityUrl returns for an exception with
// an empty message.
constexpr const char* kUnknownExceptionText = "Unknown exception";

// The utility's failures read "exception in StorageEntitiesUtils::<method>: <text>", with
// kUnknownExceptionText for an exception that carries no text.
constexpr QmlCallLog utilsLog(const char* prefix) {
    return QmlCallLog{prefix, kUnknownExceptionText, kUnknownExceptionText};
}

// The result counts UTF-8 bytes, not UTF-16 units: "é" is one unit in the QString and two bytes
// here. toQString is the inverse, so names outside ASCII survive the round trip.
std::string toStdString(const QString& text) {
    return text.toUtf8().toStdString();
}

// The explicit length keeps text after an embedded NUL, which a conversion from a C string would
// cut off.
QString toQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// A variant that does not convert to a byte array, an invalid one included, arrives as zero bytes
// rather than as an error at this point.
EntityPayload::Bytes bytesOf(const QVariant& value) {
    return toRecordBytes(value.toByteArray());
}

// Throws instead of returning null, so callers can use the result directly; they must call it
// inside guardQmlCall to turn the exception into their fallback.
QClipboard* clipboard() {
    // The cast gives null both when no application exists and when it is a plain QCoreApplication;
    // the clipboard belongs to the GUI application and may not be requested in either case.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        throw std::runtime_error("no clipboard without the application object");
    }
    QClipboard* board = QGuiApplication::clipboard();
    if (board == nullptr) {
        throw std::runtime_error("no clipboard");
    }
    return board;
}

// Runs while the delegating constructor prepares its arguments, so a failure has to be caught
// here: it becomes null, the object is still built, and share reports the lack later. The caller
// owns the returned pointer.
ShareDialogImpl* createShareDialog() {
    return guardQmlCall(utilsLog("exception in StorageEntitiesUtils::StorageEntitiesUtils: "),
                        static_cast<ShareDialogImpl*>(nullptr), [] { return ShareDialogImpl::create(); });
}

} // namespace

StorageEntitiesUtils::StorageEntitiesUtils(QObject* parent)
    : StorageEntitiesUtils(std::unique_ptr<ShareDialogImpl>(createShareDialog()), parent) {}

StorageEntitiesUtils::StorageEntitiesUtils(std::unique_ptr<ShareDialogImpl> shareDialog, QObject* parent)
    : QObject(parent), m_shareDialog(std::move(shareDialog)) {}

// Defined here because the header only declares ShareDialogImpl, and unique_ptr needs the complete
// type to delete it.
StorageEntitiesUtils::~StorageEntitiesUtils() = default;

QString StorageEntitiesUtils::getEnvironmentKind(QVariant environmentRawData) {
    return guardQmlCall(utilsLog("exception in StorageEntitiesUtils::getEnvironmentKind: "), QString(), [&] {
        return toQString(VuntEnvironment::deserialize(bytesOf(environmentRawData)).kind);
    });
}

QString StorageEntitiesUtils::readDataFromClipboard() {
    return guardQmlCall(utilsLog("exception in StorageEntitiesUtils::readDataFromClipboard: "), QString(),
                        [&] {
                            // Read once and kept, so the text returned is the very text that was
                            // checked, even if another program changes the clipboard in between.
                            const QString text = clipboard()->text();
                            return validateEntityUrl(text) ? text : QString();
                        });
}

bool StorageEntitiesUtils::validateEntityUrl(QString url) {
    // An over-long text, a parse exception and parseEntityUrl's own fallback all carry the error
    // key, so its absence is the whole test.
    return guardQmlCall(utilsLog("exception in StorageEntitiesUtils::validateEntityUrl: "), false,
                        [&] { return !parseEntityUrl(url).contains(QLatin1String(EntityLink::kErrorKey)); });
}

bool StorageEntitiesUtils::validateEntityData(QString data) {
    return guardQmlCall(utilsLog("exception in StorageEntitiesUtils::validateEntityData: "), false,
                        [&] { return EntityPayload::isValid(toStdString(data)); });
}

QString StorageEntitiesUtils::entityDataRawToEncoded(QVariant data) {
    return guardQmlCall(utilsLog("exception in StorageEntitiesUtils::entityDataRawToEncoded: "), QString(),
                        [&] { return toQString(EntityPayload::encode(bytesOf(data))); });
}

QVariant StorageEntitiesUtils::entityDataEncodedToRaw(QString data) {
    return guardQmlCall(utilsLog("exception in StorageEntitiesUtils::entityDataEncodedToRaw: "), QVariant(),
                        [&] {
                            const auto record = EntityPayload::decode(toStdString(data));
                            if (!record) {
                                // A payload that decodes to nothing gives an invalid variant,
                                // distinct from a valid variant holding an empty byte array.
                                return QVariant();
                            }
                            return QVariant(toQByteArray(*record));
                        });
}

// Both options are passed as false for copied and shared links alike; a caller that wants either
// one set uses buildEntityUrl directly.
QString StorageEntitiesUtils::linkOf(const QString& type, const QVariant& rawEntityData,
                                     const QString& name) {
    return buildEntityUrl(type, entityDataRawToEncoded(rawEntityData), name, false, false);
}

// The clipboard is fetched before the link is built, so without one no encoding work is done.
void StorageEntitiesUtils::copyLink(QString type, QVariant rawEntityData, QString name) {
    guardQmlCall(utilsLog("exception in StorageEntitiesUtils::copyLink: "),
                 [&] { clipboard()->setText(linkOf(type, rawEntityData, name)); });
}

bool StorageEntitiesUtils::share(QString type, QVariant rawEntityData, QString name) {
    // The share sheet's failures are logged as "share" directly followed by their message.
    return guardQmlCall(QmlCallLog{"share", kUnknownExceptionText, kUnknownExceptionText}, false, [&] {
        // Throwing sends a missing dialog down the same path as any other sharing failure: one log
        // line and the answer false.
        if (!m_shareDialog) {
            throw std::runtime_error("no share sheet");
        }
        m_shareDialog->setLink(toStdString(linkOf(type, rawEntityData, name)));
        m_shareDialog->show();
        // True means the dialog calls returned without an exception, not that the user went on to
        // share the link.
        return true;
    });
}

QString StorageEntitiesUtils::buildEntityUrl(QString type, QString data, QString name, bool silent,
                                             bool setAsDefault) {
    return guardQmlCall(utilsLog("exception in StorageEntitiesUtils::buildEntityUrl: "), QString(), [&] {
        return toQString(
            EntityLink::build(toStdString(type), toStdString(data), toStdString(name), silent, setAsDefault));
    });
}

QVariantMap StorageEntitiesUtils::parseEntityUrl(QString qurl) {
    // Converting what was found can fail only for want of memory; the result then holds the
    // error alone, and the failure is logged.
    const QVariantMap failed{
        {QLatin1String(EntityLink::kErrorKey), QStringLiteral("unknown exception while parsing url")}};
    return guardQmlCall("StorageEntitiesUtils::parseEntityUrl", failed, [&] {
        // Every UTF-16 unit takes at least one UTF-8 byte: a text this long is refused unconverted.
        if (static_cast<std::size_t>(qurl.size()) > EntityLink::kMaxLinkBytes) {
            return QVariantMap{
                {QLatin1String(EntityLink::kErrorKey), QLatin1String(EntityLink::kUrlIsTooLongText)}};
        }
        // Declared outside the try block and filled by reference, so what was stored before an
        // exception is still there for the result.
        EntityLink::Entries entries;
        // A parse failure is part of the answer: the entries found so far and the error.
        QString error;
        // Caught here rather than by guardQmlCall, whose fallback would replace the entries
        // already found.
        try {
            EntityLink::parse(toStdString(qurl), entries, [](const EntityLink::Entries& parameters) {
                // Tested before the text is assembled, so a disabled debug category costs no
                // conversions.
                if (!lcEntities().isDebugEnabled())
                    return;
                // A value may be a whole record: each is cut to its head.
                QString text = QStringLiteral("uri parameters: ");
                for (const auto& entry : parameters) {
                    text += toQString(entry.first) + QStringLiteral(" : ") + logExcerpt(entry.second) +
                            QStringLiteral("\r\n");
                }
                // Without noquote the string would be printed in quotes with its line breaks
                // escaped.
                qCDebug(lcEntities).noquote() << text;
            });
        } catch (const std::exception& e) {
            const char* what = e.what();
            // A message "bad type" gives "exception while parsing url: bad type"; an empty one
            // ends in the unknown-exception text instead.
            error = QStringLiteral("exception while parsing url: ") +
                    (*what != '\0' ? QString::fromUtf8(what) : QString::fromLatin1(kUnknownExceptionText));
        } catch (...) {
            error = QStringLiteral("unknown exception while parsing url");
        }
        QVariantMap result;
        for (const auto& entry : entries) {
            result.insert(toQString(entry.first), toQString(entry.second));
        }
        // The string is null only if neither handler ran, since both assign a non-null text.
        if (!error.isNull()) {
            // Inserted after the entries, because insert replaces an existing value: the error
            // wins over an entry of the same name.
            result.insert(QLatin1String(EntityLink::kErrorKey), error);
        }
        return result;
    });
}

} // namespace OndrixService
