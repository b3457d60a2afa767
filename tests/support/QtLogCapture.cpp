/*
 * Mirrors Qt's log messages into a LogLines buffer while a capture lives, then passes each one on
 * to the handler that was installed before. captureQtMessages swaps the handler in, and the
 * closure it gives to LogCapture swaps it back and drops the buffer. The buffer and previous
 * handler are process-wide, guarded by one mutex because messages can come from any thread.
 */
#include "support/QtLogCapture.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <mutex>

namespace TestSupport {

namespace {

std::mutex handlerMutex;
std::shared_ptr<LogLines> capturedLines;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        if (capturedLines)
            capturedLines->append(message.toStdString());
    }
    // Called once the lock is released, so the mutex is not held while the earlier handler prints.
    if (previousHandler != nullptr)
        previousHandler(type, context, message);
}

} // namespace

LogCapture captureQtMessages() {
    auto lines = std::make_shared<LogLines>();
    {
        // Held across the install: a message from another thread waits in captureMessage until
        // previousHandler is set.
        std::lock_guard<std::mutex> lock(handlerMutex);
        capturedLines = lines;
        previousHandler = qInstallMessageHandler(captureMessage);
    }
    // The program's debug lines are off by default; a test that reads the log sees them.
    QLoggingCategory::setFilterRules(QStringLiteral("ondrix.*.debug=true"));
    return LogCapture(std::move(lines), [] {
        QLoggingCategory::setFilterRules(QString());
        std::lock_guard<std::mutex> lock(handlerMutex);
        qInstallMessageHandler(previousHandler);
        capturedLines.reset();
    });
}

QStringList qtLines(const LogCapture& log) {
    QStringList lines;
    for (const std::string& line : log.lines())
        lines.append(QString::fromStdString(line));
    return lines;
}

} // namespace TestSupport
