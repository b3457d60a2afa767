// The program as a new user starts it prints nothing on its standard error while the user
// walks through the environment and placement pages and visits the rigid editor, nor as it ends;
// the program's debug lines are there for whoever turns them on through QT_LOGGING_RULES.

#include "support/HangGuard.h"
#include "support/ProgramWindow.h"
#include "support/QtTestMain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using TestSupport::evaluate;
using TestSupport::eventuallyProcessingEvents;
using TestSupport::kCurrentPage;
using TestSupport::kEnvironmentPage;
using TestSupport::kPlacementPage;

namespace {

// Start-up makes the application object itself.
const TestSupport::QtTestSetup kSetup(TestSupport::noApplication());

// What the process writes to its standard error while it lives goes to a file instead.
class StandardErrorCapture {
public:
    StandardErrorCapture() : m_file(m_folder.filePath(QStringLiteral("stderr.txt"))) {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        if (m_file.open(QIODevice::WriteOnly))
            dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // The standard error as it was, and what was written meanwhile.
    QString restore() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
            m_file.close();
        }
        QFile written(m_file.fileName());
        return written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()) : QString();
    }

private:
    QTemporaryDir m_folder;
    QFile m_file;
    int m_saved = -1;
};

bool stackSettled(QQuickWindow* window, int depth) {
    return evaluate(window, "stackView.depth === " + QString::number(depth) + " && !stackView.busy").toBool();
}

// The pages a new user looks at first, and an editor visit with each of its tools.
void walk(QQuickWindow* window) {
    ASSERT_TRUE(eventuallyProcessingEvents(
        [&] { return evaluate(window, kEnvironmentPage + ".grid.count").toInt() == 4; }));
    evaluate(window, "stackView.get(0).currentTabIndex = 1");
    ASSERT_TRUE(eventuallyProcessingEvents(
        [&] { return evaluate(window, kPlacementPage + ".grid.count").toInt() == 8; }));
    evaluate(window, "stackView.get(0).currentTabIndex = 0");
    evaluate(window, kEnvironmentPage + ".cardMenuAction('Edit', 'FenrikX4', " + kEnvironmentPage +
                         ".model.data(" + kEnvironmentPage + ".model.index(3, 0), 258))");
    ASSERT_TRUE(TestSupport::waitForCurrentPage(window, QStringLiteral("rigidEnvironmentEditor")));
    for (const char* tool : {"editButton", "selectionButton", "panButton"}) {
        QQuickItem* button = TestSupport::currentPageItem(window, QString::fromLatin1(tool));
        ASSERT_NE(button, nullptr) << tool;
        button->setProperty("checked", true);
    }
    evaluate(window, kCurrentPage + ".navigateBack(true)");
    ASSERT_TRUE(eventuallyProcessingEvents([&] { return stackSettled(window, 1); }));
}

} // namespace

// The program beside this test, found while the first run's application object stands.
QString programPath;

TEST(QuietLogProgram, ANewUsersWalkPrintsNothingOnStandardError) {
    qunsetenv("QT_LOGGING_RULES");
    TestSupport::FakeStartupPlatform platform;
    StandardErrorCapture capture;
    QString printed;
    const int result = TestSupport::runProgramWithWindow(platform, {}, [&](QQuickWindow* window) {
        programPath = QCoreApplication::applicationDirPath() + QStringLiteral("/OndrixService");
        walk(window);
    });
    // Up to the end of the program: what it prints as it ends counts too.
    printed = capture.restore();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, QString()) << printed.toStdString();
}

TEST(QuietLogProgram, LoggingRulesBringTheDebugLinesBack) {
    // The program itself, started as a user starts it, with the program's debug lines turned on.
    ASSERT_FALSE(programPath.isEmpty()) << "runs after the walk";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ondrix.*.debug=true"));
    environment.insert(QStringLiteral("ONDRIX_LOCAL_FOLDER"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("share")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(programPath, QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    QString printed;
    bool seen = false;
    const QDeadlineTimer deadline(TestSupport::kHangGuardMs);
    while (!seen && !deadline.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(50);
        printed += QString::fromUtf8(program.readAllStandardError());
        seen = printed.contains(QStringLiteral("ondrix.shell: url obtained"));
    }
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    program.waitForFinished(10000);
    EXPECT_TRUE(seen) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("ondrix.shell: GetUrl"))) << printed.toStdString();
}
