/*
 * Runs the whole program with its window inside a test and offers the tools to look at it and
 * operate it. runProgramWithWindow starts the program, runs the test's checks from within its
 * event loop and then closes the window; the xdotool and child-process runners build on it. Checks
 * read the scene by evaluating QML expressions or searching the item tree, and act through real
 * pointer input at screen coordinates. As the checks run on the event loop's own thread, they wait
 * by processing events, or the scene would stand still.
 */
#include "support/ProgramWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/QtTestMain.h"
#include "support/Screenshots.h"
#include "support/Xdotool.h"

#include <cstdio>
#include <vector>

namespace TestSupport {

int runProgramWithWindow(OndrixService::StartupPlatform& platform, const ProgramWindowRun& run,
                         const std::function<void(QQuickWindow*)>& checks) {
    // The offscreen platform has no OpenGL: draw in software there.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    std::vector<QByteArray> words{QByteArrayLiteral("OndrixService")};
    for (const QString& argument : run.arguments)
        words.push_back(argument.toUtf8());
    // The pointers lead into the byte arrays of `words`, so that vector must be complete before
    // this loop and outlive the run. With one argument, argc is 2 and argv holds three entries,
    // the last one null.
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());

    OndrixService::StartupOptions options;
    options.singleInstance = run.singleInstance;
    options.beforeEventLoop = [&](QQmlApplicationEngine& engine) {
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        ASSERT_NE(window, nullptr);
        // The hook runs before the event loop, so the checks are put off until the loop turns.
        // Holding `checks` by reference is fine because runProgram returns only after the loop has
        // ended. The window as context drops the call if the window is destroyed first.
        QTimer::singleShot(0, window, [window, &checks] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
            // The page shown at start is made in the time between the first frames.
            EXPECT_TRUE(eventuallyProcessingEvents(
                [window] { return evaluate(window, kEnvironmentPage + " !== null").toBool(); }));
            checks(window);
            // The window's own way out ends the event loop; the timer only guards a window
            // that does not close (a loaded machine can take seconds to tear a scene down).
            QMetaObject::invokeMethod(window, "closeApplication");
            // The exit code -2 becomes the program's result, so a caller that expects 0 sees that
            // the window did not close.
            QTimer::singleShot(kHangGuardMs, [] { QCoreApplication::exit(-2); });
        });
    };
    return OndrixService::runProgram(argc, argv.data(), platform, options);
}

void runProgramUnderXdotool(const std::function<void(QQuickWindow*)>& checks, int cards) {
    if (!hasXdotool())
        GTEST_SKIP() << "xdotool is not installed (scripts/install.sh installs it)";
    FakeStartupPlatform platform;
    // A return or a failed ASSERT in this lambda ends only the checks; the window is still closed
    // and the result still compared below.
    const int result = runProgramWithWindow(platform, ProgramWindowRun{}, [&](QQuickWindow* window) {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            ADD_FAILURE() << "needs an X server (run under cmake/RunOnXvfb.sh)";
            return;
        }
        ASSERT_TRUE(eventuallyProcessingEvents([&] {
            return evaluate(window, "stackView.get(0).environmentLayout.grid.count").toInt() >= cards;
        }));
        checks(window);
    });
    EXPECT_EQ(result, 0);
}

// Runs the test program again as a second process, with kChildFlag as argv[1] and the link as
// argv[2], where runChildWithLink reads it. Answers the child's exit code, or -1 if it did not
// start within 10 seconds or finish within 120. The forwarded channels let the child's messages
// appear in the parent's output.
int startChildWithLink(const QString& testProgram, const QString& link) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(testProgram, {kChildFlag, link});
    if (!child.waitForStarted(10000) || !child.waitForFinished(120000))
        return -1;
    return child.exitCode();
}

// The child's half of startChildWithLink. Answers the number of failed checks, meant as an exit
// code: two failed checks and an orderly end give 2, and an abnormal end adds one more. Without a
// link it answers 100 and starts nothing.
int runChildWithLink(int argc, char** argv,
                     const std::function<void(QQuickWindow*, const ChildCheck&)>& checks) {
    if (argc < 3)
        return 100;
    int failures = 0;
    const ChildCheck check = [&failures](bool condition, const std::string& text) {
        if (!condition) {
            ++failures;
            std::fprintf(stderr, "second start: check failed: %s\n", text.c_str());
        }
    };
    FakeStartupPlatform platform;
    ProgramWindowRun run;
    run.arguments = QStringList{QString::fromUtf8(argv[2])};
    const int result =
        runProgramWithWindow(platform, run, [&](QQuickWindow* window) { checks(window, check); });
    check(result == 0, "the program ends normally");
    return failures;
}

// Searches depth first and includes the starting item itself; of several items with the name, the
// first one met is returned.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

QQuickItem* currentPageItem(QQuickWindow* window, const QString& name) {
    auto* page = qobject_cast<QQuickItem*>(evaluate(window, "stackView.currentItem").value<QObject*>());
    return page ? findItem(page, name) : nullptr;
}

bool waitForCurrentPage(QQuickWindow* window, const QString& objectName) {
    return eventuallyProcessingEvents([&] {
        // The name alone is not enough: the page can already be current while the stack is still
        // moving it in, so `busy` must be false too.
        return evaluate(window, "stackView.currentItem.objectName").toString() == objectName &&
               !evaluate(window, "stackView.busy").toBool();
    });
}

QVariant evaluate(QQuickWindow* window, const QString& expression) {
    return evaluateIn(window, expression);
}

// The expression sees the ids and properties of the object's own QML context. An error is recorded
// as a test failure and not just returned, which holds inside polling loops too: an expression
// that is polled must evaluate without error from the first try on.
QVariant evaluateIn(QObject* object, const QString& expression) {
    QQmlExpression e(qmlContext(object), object, expression);
    const QVariant value = e.evaluate();
    EXPECT_FALSE(e.hasError()) << expression.toStdString() << ": " << e.error().toString().toStdString();
    return value;
}

namespace {

// Whether every visible card has grown in: the render loop paces animations by frames, so
// under a software renderer they can take far longer than their duration.
bool cardsSettled(QQuickItem* item) {
    // A hidden item ends the search of its branch, so cards on a page that is not shown do not
    // hold up the wait.
    if (!item->isVisible())
        return true;
    if (item->objectName() == QLatin1String("card") && item->scale() != 1.0)
        return false;
    for (QQuickItem* child : item->childItems()) {
        if (!cardsSettled(child))
            return false;
    }
    return true;
}

} // namespace

void screenshot(QQuickWindow* window, const QString& name) {
    // The program tests' picture points are also where they let the window settle before the
    // next step (an Escape on a page just opened is lost otherwise): the waits stay, the
    // picture is kept only when asked for.
    eventuallyProcessingEvents([&] { return cardsSettled(window->contentItem()); });
    const QImage settled = settledGrab(window);
    EXPECT_TRUE(saveScreenshot(settled, name + ".png"));
}

QString storedPath(const QString& group, const QString& name) {
    return QDir(qEnvironmentVariable("ONDRIX_LOCAL_FOLDER")).filePath(group + "/" + name);
}

bool stored(const QString& group, const QString& name) {
    return QFile::exists(storedPath(group, name));
}

// A missing file and an empty one both give an empty text; stored() tells them apart.
QString storedText(const QString& group, const QString& name) {
    QFile file(storedPath(group, name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Answers screen coordinates, which is what moveTo and clickAt pass to xdotool.
QPointF centreOf(QQuickItem* item) {
    return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
}

bool moveTo(const QPointF& point) {
    return xdotool({"mousemove", xdotoolNumber(point.x()), xdotoolNumber(point.y())});
}

bool clickAt(const QPointF& point, int count) {
    QStringList arguments{"mousemove", xdotoolNumber(point.x()), xdotoolNumber(point.y()), "click"};
    // A count of 2 gives "click --repeat 2 --delay 80 1": two presses 80 ms apart. The button
    // number has to follow the options.
    if (count > 1)
        arguments << "--repeat" << QString::number(count) << "--delay"
                  << "80";
    arguments << "1";
    return xdotool(arguments);
}

bool dragFromTo(const QPointF& from, const QPointF& to) {
    if (!xdotool({"mousemove", xdotoolNumber(from.x()), xdotoolNumber(from.y()), "mousedown", "1"}))
        return false;
    // The pointer travels in quarters, with events processed for 30 ms after each, so the window
    // sees a movement and not a single jump. A drag from x = 0 to x = 100 passes 25, 50 and 75.
    for (int step = 1; step <= 4; ++step) {
        if (!moveTo(from + (to - from) * step / 4.0))
            return false;
        QTest::qWait(30);
    }
    return xdotool({"mouseup", "1"});
}

// The old interval is read in the initializer list, before the body changes it, so the destructor
// can put it back. The setting is application-wide.
ScopedDoubleClickInterval::ScopedDoubleClickInterval(int intervalMs)
    : m_previous(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(intervalMs);
}

ScopedDoubleClickInterval::~ScopedDoubleClickInterval() {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_previous);
}

QQuickItem* menuEntry(QQuickWindow* window, const QString& text) {
    std::function<QQuickItem*(QQuickItem*)> visit = [&](QQuickItem* item) -> QQuickItem* {
        // Types defined in QML get a generated suffix on their class name, hence the search for a
        // part of it.
        if (item->isVisible() && QString::fromLatin1(item->metaObject()->className()).contains("MenuItem") &&
            item->property("entryText").toString() == text)
            return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = visit(child))
                return found;
        }
        return nullptr;
    };
    return visit(window->contentItem());
}

// Open popups are children of the window's overlay item, so one visible child there is enough.
bool popupShown(QQuickWindow* window) {
    for (QQuickItem* top : window->contentItem()->childItems()) {
        if (!QString::fromLatin1(top->metaObject()->className()).contains("Overlay"))
            continue;
        for (QQuickItem* popup : top->childItems()) {
            if (popup->isVisible())
                return true;
        }
    }
    return false;
}

void openRigidEditorFromCard(QQuickWindow* window, const QString& name) {
    auto* card = qobject_cast<QQuickItem*>(
        evaluate(window, "(function() { var g = stackView.get(0).environmentLayout.grid;"
                         " for (var i = 0; i < g.count; ++i) if (g.itemAtIndex(i).cardName === '" +
                             name + "') return g.itemAtIndex(i); })()")
            .value<QObject*>());
    ASSERT_NE(card, nullptr);
    // A card still growing in, or a menu still opening, stands elsewhere than where it ends:
    // each is pressed only once it has settled, however many frames that takes.
    ASSERT_TRUE(eventuallyProcessingEvents([&] { return cardsSettled(window->contentItem()); }));
    QQuickItem* menuButton = findItem(card, "cardMenuButton");
    ASSERT_NE(menuButton, nullptr);
    ASSERT_TRUE(clickAt(centreOf(menuButton)));
    QQuickItem* edit = nullptr;
    ASSERT_TRUE(eventuallyProcessingEvents([&] {
        // Looked up afresh on each try, so the entry clicked below is the one whose menu was found
        // fully opened.
        edit = menuEntry(window, "Edit");
        const QObject* menu = edit ? edit->property("menu").value<QObject*>() : nullptr;
        return menu && menu->property("opened").toBool();
    }));
    ASSERT_TRUE(clickAt(centreOf(edit)));
    ASSERT_TRUE(waitForCurrentPage(window, QStringLiteral("rigidEnvironmentEditor")));
}

// Takes a cell through three spaces: grid to world, world (at height 0) to a pixel of the
// viewport, and that pixel to the screen. The camera is updated first, so the projection matches
// the current view.
QPointF screenPointOfCell(QQuickWindow* window, const QString& fieldView, int x, int y) {
    return evaluate(window, "(function() { var v = " + fieldView +
                                "; v.updateCamera(); var w = v.cpp.gridToWorld(Qt.point(" +
                                QString::number(x) + ", " + QString::number(y) +
                                ")); var p = v.camera.worldToPixel(Qt.vector3d(w.x, w.y, 0));"
                                " return v.viewport.mapToGlobal(p.x, p.y); })()")
        .toPointF();
}

} // namespace TestSupport
