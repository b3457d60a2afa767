// The start-up bench's yardstick: a minimal three-tab Qt Quick Controls 2 Material window, made
// as plainly as such a program is made, that reports its first frame and idle memory.

#include "StartupReport.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char** argv) {
    const int64_t start = StartupReport::startFromArguments(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/MinimalTabsWindow.qml")));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window)
        return -1;
    if (start > 0)
        StartupReport::watch(window, start, [] { QCoreApplication::quit(); });
    return app.exec();
}
