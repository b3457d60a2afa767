#include "ShellTestSupport.h"

#include "shell/SharedPreferences.h"
#include "shell/SingleInstance.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>

#include <cstdio>
#include <cstring>

namespace ShellTest {

namespace {

std::mutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        std::lock_guard<std::mutex> lock(logMutex);
        logLines.append(message);
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

} // namespace

int runChild(const QStringList& arguments, QString* output, int timeoutMs) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(QStringList{QString::fromLatin1(ChildFlag)} + arguments);
    qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
    QSignalSpy finished(&child, SIGNAL(finished(int, QProcess::ExitStatus)));
    child.start();
    if (!child.waitForStarted(timeoutMs)) {
        return -1;
    }
    // Wait with the event loop running: the parent may be the one the child talks to.
    if (finished.isEmpty() && !finished.wait(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    if (output != nullptr) {
        *output = QString::fromUtf8(child.readAllStandardOutput());
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

int childMain(int argc, char** argv) {
    const QString mode = argc > 2 ? QString::fromUtf8(argv[2]) : QString();
    if (mode == QLatin1String("hand-over") && argc == 5) {
        // As a second start of the program does: offer the link, exit 0 when it was taken.
        OndrixService::SingleInstance single(QString::fromUtf8(argv[3]));
        const auto result = single.claimOrHandOver(QString::fromUtf8(argv[4]));
        return result == OndrixService::SingleInstance::HandOver::Delivered ? 0 : 3;
    }
    if (mode == QLatin1String("preferences-get") && argc == 5) {
        OndrixService::SharedPreferences preferences(QString::fromUtf8(argv[3]));
        const QVariant value = preferences.get(QString::fromUtf8(argv[4]));
        std::fputs(value.isValid() ? value.toString().toUtf8().constData() : "<undefined>", stdout);
        std::fflush(stdout);
        return 0;
    }
    std::fprintf(stderr, "unknown child mode\n");
    return 2;
}

LogCapture::LogCapture() {
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.clear();
    previousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previousHandler);
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.clear();
}

QStringList LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(logMutex);
    return logLines;
}

bool LogCapture::contains(const QString& text) const {
    for (const QString& line : lines()) {
        if (line.contains(text)) {
            return true;
        }
    }
    return false;
}

} // namespace ShellTest
