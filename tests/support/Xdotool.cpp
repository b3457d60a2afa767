/*
 * Runs the external xdotool program and waits for it, so input is sent one command at a time.
 */
#include "support/Xdotool.h"

#include <QProcess>
#include <QStandardPaths>

#include <cmath>

namespace TestSupport {

bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // Ten seconds at most; a program that could not start also ends here.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool hasXdotool() {
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

QString xdotoolNumber(double value) {
    // Halves round away from zero: 12.5 gives "13".
    return QString::number(std::lround(value));
}

} // namespace TestSupport
