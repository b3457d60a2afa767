#pragma once

// The program's real start-up with its main window, driven from a test: the window's QML is
// reached by object names and expressions, and the program ends when the checks are done.

#include "app/Startup.h"
#include "support/HangGuard.h"
#include "support/QtEventually.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <string>

class QQuickItem;
class QQuickWindow;

namespace TestSupport {

// The package version start-up asks for, and extended execution always allowed.
class FakeStartupPlatform : public OndrixService::StartupPlatform {
public:
    std::string version = "1.2.3.4";
    std::string packageVersion() override { return version; }
    OndrixService::ExtendedExecutionResult
    requestExtendedExecution(OndrixService::ExtendedExecutionSession&) override {
        return OndrixService::ExtendedExecutionResult::Allowed;
    }
};

struct ProgramWindowRun {
    // After the program's name, as on a command line (a link, for instance).
    QStringList arguments;
    // Claim the single-instance socket, so that a second start hands its link to this one.
    bool singleInstance = false;
};

// Runs the program until `checks` (called in the event loop once the window is exposed and its
// first page made) returns and the window closes through its own closeApplication. Returns
// runProgram's result.
int runProgramWithWindow(OndrixService::StartupPlatform& platform, const ProgramWindowRun& run,
                         const std::function<void(QQuickWindow*)>& checks);

// Runs the program as a new user starts it, its window under the X server so that xdotool's
// pointer and keys reach it (as under cmake/RunOnXvfb.sh); `checks` run once the first page shows
// `cards` environment cards (the four defaults unless the test stored more), and the program must
// end normally after them. Skips the test when xdotool is not installed and fails it without an X
// server.
void runProgramUnderXdotool(const std::function<void(QQuickWindow*)>& checks, int cards = 4);

// A test's second start: the test program (its path taken while the application stood) again,
// as the program's own child (kChildFlag), with a link on its command line. Answers the child's exit code
// (its number of failed checks), or -1 when it did not start or end in time.
int startChildWithLink(const QString& testProgram, const QString& link);

// What a check of a child start reports: a false condition counts as a failure and is printed.
using ChildCheck = std::function<void(bool condition, const std::string& text)>;

// The child's side: runs the program with the link argv[2] and `checks`. Answers the number of
// failed checks, the program's failure counting as one.
int runChildWithLink(int argc, char** argv,
                     const std::function<void(QQuickWindow*, const ChildCheck&)>& checks);

// QML expressions of the window's pages: the two entity pages (null until their tab is shown)
// and the page on top of the stack.
inline const QString kEnvironmentPage = QStringLiteral("stackView.get(0).environmentLayout");
inline const QString kPlacementPage = QStringLiteral("stackView.get(0).placementLayout");
inline const QString kCurrentPage = QStringLiteral("stackView.currentItem");

// The first item of that object name under item, depth first.
QQuickItem* findItem(QQuickItem* item, const QString& name);
// The first item of that object name on the stack's current page; null when there is none.
QQuickItem* currentPageItem(QQuickWindow* window, const QString& name);
// Waits until the stack's current page has that object name and its transition has ended.
bool waitForCurrentPage(QQuickWindow* window, const QString& objectName);

// A QML expression in the window's context; a failing one fails the test.
QVariant evaluate(QQuickWindow* window, const QString& expression);
// A QML expression in the context of an object of the window (a page: its own ids are in reach),
// with the object as its scope; a failing one fails the test.
QVariant evaluateIn(QObject* object, const QString& expression);

// Waits until the cards have grown in and what the window shows has settled; when screenshots
// are asked for ("support/Screenshots.h"), keeps it as <name>.png.
void screenshot(QQuickWindow* window, const QString& name);

// The file of a stored entry in the data folder ($ONDRIX_LOCAL_FOLDER/<group>/<name>).
QString storedPath(const QString& group, const QString& name);
bool stored(const QString& group, const QString& name);
// The entry's stored text; empty when it cannot be read.
QString storedText(const QString& group, const QString& name);

// Pointer input through the X server (support/Xdotool.h), as a user's hand would; the test needs
// an X server, as under cmake/RunOnXvfb.sh. Each answers whether xdotool ran and succeeded.
// The middle of an item, in screen coordinates.
QPointF centreOf(QQuickItem* item);
bool moveTo(const QPointF& point);
bool clickAt(const QPointF& point, int count = 1);
// A press, a few moves and a release.
bool dragFromTo(const QPointF& from, const QPointF& to);

// While it lives, two presses at one spot count as a double click only when they come within
// intervalMs. The X server stamps each press when it takes it, so on a loaded machine a click
// and the next press can be seconds apart or a few milliseconds: a test sets 0 so that a click
// followed by a drag from the same cell is never taken for a double click, and a long interval
// around the double clicks it means.
class ScopedDoubleClickInterval {
public:
    explicit ScopedDoubleClickInterval(int intervalMs);
    ~ScopedDoubleClickInterval();
    ScopedDoubleClickInterval(const ScopedDoubleClickInterval&) = delete;
    ScopedDoubleClickInterval& operator=(const ScopedDoubleClickInterval&) = delete;

private:
    int m_previous;
};

// The visible menu entry of that text, wherever its pop-up lies; null when there is none.
QQuickItem* menuEntry(QQuickWindow* window, const QString& text);
// Whether a pop-up (menu, dialog, tooltip, also one still fading out) is shown over the window;
// an open one takes Escape for itself.
bool popupShown(QQuickWindow* window);
// "Edit" from the card menu of that environment; returns once the rigid editor is the current
// page. Failures are reported to the running test.
void openRigidEditorFromCard(QQuickWindow* window, const QString& name);
// The screen point of a cell's centre in the field view the expression gives.
QPointF screenPointOfCell(QQuickWindow* window, const QString& fieldView, int x, int y);

} // namespace TestSupport
