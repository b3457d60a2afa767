/*
 * Writes the shell warning for an exception kept from QML, in the caller's own wording or in the
 * usual form. A null text stands for an exception without a message.
 */
#include "shell/QmlBoundary.h"

#include "shell/Logging.h"

namespace OndrixService::Details {

void logQmlCallFailure(const QmlCallLog& log, const char* text) {
    // Logging must not throw either: this runs inside the catch that keeps QML safe.
    try {
        // An empty text is replaced only when emptyText is set; otherwise the prefix is written
        // alone.
        if (text == nullptr)
            text = log.unknownText;
        else if (*text == '\0' && log.emptyText != nullptr)
            text = log.emptyText;
        qCWarning(lcShell).noquote() << QString::fromUtf8(log.prefix) + QString::fromUtf8(text);
    } catch (...) {
    }
}

void logQmlCallFailure(const char* method, const char* text) {
    try {
        qCWarning(lcShell).noquote() << QStringLiteral("exception in %1: %2")
                                            .arg(QString::fromUtf8(method),
                                                 QString::fromUtf8(text != nullptr ? text : "unknown error"));
    } catch (...) {
    }
}

} // namespace OndrixService::Details
