/*
 * Sorts log lines into Qt logging categories from two sides: the libraries' own logger and the QML
 * pages. Each side picks its category by name, falls back to the shell's, and checks that the
 * level is enabled before it builds a message. Lines of linked-in libraries come through the
 * callback that routeLibraryLogging installs, which hands them to writeLibraryLine. The excerpt
 * functions shorten long texts and byte blocks and keep no state.
 */
#include "shell/Logging.h"

#include <Log/Log.h>

#include <QDebug>

namespace OndrixService {

Q_LOGGING_CATEGORY(lcShell, "ondrix.shell", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEntities, "ondrix.entities", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEnvironment, "ondrix.environment", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEngine, "ondrix.engine", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDeviceTools, "ondrix.devicetools", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDeviceNetwork, "ondrix.devicenetwork", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStorage, "ondrix.storage", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "ondrix.update", QtInfoMsg)

const QLoggingCategory& libraryCategory(std::string_view loggerName) {
    if (loggerName == "factory_log")
        return lcDeviceNetwork();
    // A prefix match: substr stops at the end of a shorter name, so "log" is compared as it is and
    // falls through.
    if (loggerName.substr(0, 7) == "storage")
        return lcStorage();
    if (loggerName == "updateclient" || loggerName == "deviceupdate")
        return lcUpdate();
    return lcShell();
}

void writeLibraryLine(int32_t level, std::string_view loggerName, std::string_view text) {
    const QLoggingCategory& lc = libraryCategory(loggerName);
    const QString line = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    // The category is known only at run time and the logger receives just its name, so the enabled
    // checks below are what applies the filter rules.
    QMessageLogger logger(nullptr, 0, nullptr, lc.categoryName());
    switch (OndrixFramework::Log::levelFromNumber(level)) {
    case OndrixFramework::Log::Level::Trace:
    case OndrixFramework::Log::Level::Debug:
        if (lc.isDebugEnabled())
            logger.debug().noquote() << line;
        return;
    case OndrixFramework::Log::Level::Info:
        if (lc.isInfoEnabled())
            logger.info().noquote() << line;
        return;
    case OndrixFramework::Log::Level::Warning:
        if (lc.isWarningEnabled())
            logger.warning().noquote() << line;
        return;
    case OndrixFramework::Log::Level::Error:
    case OndrixFramework::Log::Level::Critical:
        if (lc.isCriticalEnabled())
            logger.critical().noquote() << line;
        return;
    }
}

void routeLibraryLogging() {
    OndrixFramework::Log::setCallback(
        [](OndrixFramework::Log::Level level, std::string_view loggerName, std::string_view text) {
            writeLibraryLine(static_cast<int32_t>(level), loggerName, text);
        });
}

// Exactly 64 UTF-16 units pass unchanged; 65 give the first 64 followed by "... (65 characters)".
QString logExcerpt(const QString& text) {
    if (text.size() <= kLogExcerptLength)
        return text;
    // One pass: a "%2" inside the text stays as it is.
    return QStringLiteral("%1... (%2 characters)")
        .arg(text.left(kLogExcerptLength), QString::number(text.size()));
}

QString logExcerpt(const QByteArray& bytes) {
    return logExcerpt(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString logExcerpt(std::string_view bytes) {
    // Only the head is converted: the whole may be megabytes.
    if (bytes.size() <= static_cast<std::size_t>(kLogExcerptLength))
        return QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
    // The size check above guarantees that kLogExcerptLength bytes can be read. The cut counts
    // bytes, so a multi-byte character split there shows as a replacement character.
    return QStringLiteral("%1... (%2 bytes)")
        .arg(QString::fromUtf8(bytes.data(), kLogExcerptLength), QString::number(bytes.size()));
}

// The match is exact and case-sensitive; "storage" and "update" are not among the parts, so they
// also give the shell's category.
const QLoggingCategory& QmlLog::category(const QString& part) {
    if (part == QLatin1String("entities"))
        return lcEntities();
    if (part == QLatin1String("environment"))
        return lcEnvironment();
    if (part == QLatin1String("engine"))
        return lcEngine();
    if (part == QLatin1String("devicetools"))
        return lcDeviceTools();
    return lcShell();
}

void QmlLog::debug(const QString& part, const QString& text) const {
    const QLoggingCategory& lc = category(part);
    if (lc.isDebugEnabled())
        QMessageLogger(nullptr, 0, nullptr, lc.categoryName()).debug().noquote() << text;
}

void QmlLog::warning(const QString& part, const QString& text) const {
    const QLoggingCategory& lc = category(part);
    if (lc.isWarningEnabled())
        QMessageLogger(nullptr, 0, nullptr, lc.categoryName()).warning().noquote() << text;
}

} // namespace OndrixService
