/*
 * Records the text of Qt log messages while a capture object lives, and still passes each message
 * to the handler installed before it. Lines and previous handler are process-wide, guarded by one
 * mutex since any thread may log, so only one capture may live at a time.
 */
#include "support/LogCapture.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <mutex>

namespace TestSupport {

namespace {

std::mutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        // Held for the append alone, so a slow previous handler does not keep other threads
        // waiting.
        std::lock_guard<std::mutex> lock(logMutex);
        logLines.append(message);
    }
    if (previousHandler != nullptr)
        previousHandler(type, context, message);
}

} // namespace

LogCapture::LogCapture() {
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.clear();
    previousHandler = qInstallMessageHandler(captureMessage);
    // The program's debug lines are off by default; a test that reads the log sees them.
    QLoggingCategory::setFilterRules(QStringLiteral("ondrix.*.debug=true"));
}

LogCapture::~LogCapture() {
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previousHandler);
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.clear();
}

QStringList LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(logMutex);
    return logLines;
}

bool LogCapture::contains(const QString& text) const {
    // Iterates over a copy, so messages logged meanwhile neither disturb the loop nor count.
    for (const QString& line : lines()) {
        if (line.contains(text))
            return true;
    }
    return false;
}

int LogCapture::count(const QString& prefix) const {
    int found = 0;
    for (const QString& line : lines()) {
        if (line.startsWith(prefix))
            ++found;
    }
    return found;
}

} // namespace TestSupport
