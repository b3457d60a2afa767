#include "ShellTestSupport.h"

#include "shell/SingleInstance.h"
#include "shell/UrlProvider.h"
#include "shell/UrlRecievingApplication.h"
#include "support/QtTestMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <unistd.h>
#include <vector>

using OndrixService::SingleInstance;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString socketPath() const { return dir.path() + QStringLiteral("/activation"); }
};

} // namespace

TEST_F(SingleInstanceTest, NobodyListeningMeansThisStartRuns) {
    SingleInstance single(socketPath());
    EXPECT_EQ(single.handOver(QStringLiteral("ondrixservice://x")),
              SingleInstance::HandOver::NoRunningInstance);
}

TEST_F(SingleInstanceTest, SecondProcessHandsItsLinkToTheRunningOne) {
    SingleInstance running(socketPath());
    ASSERT_TRUE(running.listen()); // default delivery: the application object's activation path
    OndrixService::UrlProvider provider;
    QSignalSpy received(&provider, &OndrixService::UrlProvider::urlReceived);

    const QString link = QString::fromUtf8(
        "ondrixservice://x/ondrixservice/placement?data=AAEC&name=Z\xc3\xbcrich \xe6\xbc\xa2");
    EXPECT_EQ(ShellTest::runChild({QStringLiteral("hand-over"), socketPath(), link}), 0);
    // The child exits once the link is taken; delivery happens on this side's event loop.
    if (received.isEmpty()) {
        received.wait(5000);
    }
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), link);
    EXPECT_EQ(UrlRecievingApplication::instance()->lastUrl(), link.toUtf8().toStdString());
}

TEST_F(SingleInstanceTest, LinksArriveInOrderAndEmptyStartsAreHandedOverToo) {
    SingleInstance running(socketPath());
    QStringList links;
    ASSERT_TRUE(running.listen([&links](const QString& link) { links.append(link); }));
    EXPECT_EQ(ShellTest::runChild({QStringLiteral("hand-over"), socketPath(), QStringLiteral("a:1")}), 0);
    EXPECT_EQ(ShellTest::runChild({QStringLiteral("hand-over"), socketPath(), QString()}), 0);
    EXPECT_EQ(ShellTest::runChild({QStringLiteral("hand-over"), socketPath(), QStringLiteral("a:1")}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(links.size(), 3, 5000);
    EXPECT_EQ(links, (QStringList{QStringLiteral("a:1"), QString(), QStringLiteral("a:1")}));
}

TEST_F(SingleInstanceTest, FirstStartClaimsAndLaterStartsHandOver) {
    SingleInstance first(socketPath());
    QStringList links;
    EXPECT_EQ(
        first.claimOrHandOver(QStringLiteral("a:first"), [&links](const QString& l) { links.append(l); }),
        SingleInstance::HandOver::NoRunningInstance);
    EXPECT_TRUE(first.isListening());
    EXPECT_TRUE(links.isEmpty()); // the start's own link is delivered by the caller, not the socket
    // The child claims too and finds this instance running.
    EXPECT_EQ(ShellTest::runChild({QStringLiteral("hand-over"), socketPath(), QStringLiteral("a:second")}),
              0);
    QTRY_COMPARE_WITH_TIMEOUT(links, QStringList{QStringLiteral("a:second")}, 5000);
}

TEST_F(SingleInstanceTest, OnlyOneInstanceListens) {
    SingleInstance first(socketPath());
    ASSERT_TRUE(first.listen([](const QString&) {}));
    SingleInstance second(socketPath());
    EXPECT_FALSE(second.listen([](const QString&) {}));
    EXPECT_TRUE(first.isListening());
}

TEST_F(SingleInstanceTest, StaleSocketFileIsReplaced) {
    {
        QFile stale(socketPath());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance single(socketPath());
    EXPECT_EQ(single.handOver(QStringLiteral("x:y")), SingleInstance::HandOver::NoRunningInstance);
    EXPECT_TRUE(single.listen([](const QString&) {}));
}

TEST_F(SingleInstanceTest, OversizedFrameIsDropped) {
    SingleInstance running(socketPath());
    int delivered = 0;
    ASSERT_TRUE(running.listen([&delivered](const QString&) { ++delivered; }));

    QLocalSocket peer;
    peer.connectToServer(socketPath());
    ASSERT_TRUE(peer.waitForConnected(2000));
    char header[4];
    qToBigEndian<quint32>(SingleInstance::kMaxLinkBytes + 1, header);
    peer.write(header, sizeof header);
    peer.write(QByteArray(64, 'a'));
    peer.flush();
    QSignalSpy closed(&peer, &QLocalSocket::disconnected);
    EXPECT_TRUE(closed.wait(5000));
    EXPECT_EQ(delivered, 0);

    // The running instance still takes well-formed links afterwards.
    EXPECT_EQ(ShellTest::runChild({QStringLiteral("hand-over"), socketPath(), QStringLiteral("a:2")}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(delivered, 1, 5000);
}

TEST_F(SingleInstanceTest, OversizedLinkIsNotSent) {
    SingleInstance running(socketPath());
    ASSERT_TRUE(running.listen([](const QString&) {}));
    SingleInstance second(socketPath());
    const QString huge(static_cast<int>(SingleInstance::kMaxLinkBytes) + 1, QLatin1Char('a'));
    EXPECT_EQ(second.handOver(huge, 2000), SingleInstance::HandOver::Failed);
}

TEST(SingleInstanceDefaults, SocketIsPerUser) {
    const QString path = SingleInstance::defaultSocketPath();
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty()) {
        EXPECT_TRUE(path.startsWith(QString::fromLocal8Bit(runtimeDir)));
    } else {
        EXPECT_TRUE(path.endsWith(QString::number(::getuid())));
    }
}

namespace {

// A running instance in a child process of its own, so that the test can stop it or limit it.
class RunningChild {
public:
    explicit RunningChild(const QStringList& arguments) {
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments(
            QStringList{QString::fromLatin1(TestSupport::kChildFlag), QStringLiteral("listen")} + arguments);
        m_process.start();
        m_ready = waitForLine(QStringLiteral("listening"));
    }
    ~RunningChild() {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool ready() const { return m_ready; }
    pid_t pid() const { return static_cast<pid_t>(m_process.processId()); }
    QString errors() { return m_errors += QString::fromUtf8(m_process.readAllStandardError()); }

    // The lines printed so far, the wait ending once `line` is among them (or after 20 s).
    bool waitForLine(const QString& line) {
        QElapsedTimer waited;
        waited.start();
        while (!m_lines.contains(line) && waited.elapsed() < 20000) {
            m_process.waitForReadyRead(200);
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
            m_lines = m_output.split(QLatin1Char('\n'));
        }
        return m_lines.contains(line);
    }
    QStringList lines() const { return m_lines; }

    // Ends it through its own socket and waits for it to exit.
    bool quit(const QString& socketPath) {
        if (ShellTest::runChild({QStringLiteral("hand-over"), socketPath, QStringLiteral("quit")}) != 0)
            return false;
        // It may have ended already while runChild ran the event loop.
        const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(20000);
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        m_lines = m_output.split(QLatin1Char('\n'));
        return ended;
    }

private:
    QProcess m_process;
    QString m_output;
    QString m_errors;
    QStringList m_lines;
    bool m_ready = false;
};

} // namespace

// A running instance that runs out of descriptors keeps its listener and socket file and
// takes links again once descriptors are free.
TEST_F(SingleInstanceTest, RunningInstanceOutOfDescriptorsKeepsListening) {
    RunningChild running({socketPath(), QStringLiteral("4")});
    ASSERT_TRUE(running.ready());
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < 16; ++i) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(socketPath());
        ASSERT_TRUE(peers.back()->waitForConnected(5000));
    }
    QElapsedTimer waited;
    waited.start();
    while (!running.errors().contains(QStringLiteral("cannot accept a link hand-over")) &&
           waited.elapsed() < 20000)
        QTest::qWait(100);
    EXPECT_EQ(running.errors().count(QStringLiteral("cannot accept a link hand-over")), 1); // logged once
    peers.clear();

    EXPECT_TRUE(QFile::exists(socketPath()));
    EXPECT_EQ(ShellTest::runChild({QStringLiteral("hand-over"), socketPath(), QStringLiteral("a:after")}), 0);
    EXPECT_TRUE(running.waitForLine(QStringLiteral("a:after")));
    EXPECT_TRUE(running.quit(socketPath()));
    EXPECT_FALSE(QFile::exists(socketPath())); // removed when the program ends
}

// A second start whose link the stopped instance cannot confirm gives up without a window of its
// own; the link arrives once, when the instance resumes.
TEST_F(SingleInstanceTest, AStoppedInstanceGetsTheLinkOnceWhenItResumes) {
    RunningChild running({socketPath()});
    ASSERT_TRUE(running.ready());
    ASSERT_EQ(::kill(running.pid(), SIGSTOP), 0);
    EXPECT_EQ(ShellTest::runChild({QStringLiteral("hand-over-within"), socketPath(), QStringLiteral("a:once"),
                                   QStringLiteral("1000")}),
              4); // unanswered: neither delivered nor a second running instance
    ASSERT_EQ(::kill(running.pid(), SIGCONT), 0);
    EXPECT_TRUE(running.waitForLine(QStringLiteral("a:once")));
    EXPECT_TRUE(running.quit(socketPath()));
    EXPECT_EQ(running.lines().count(QStringLiteral("a:once")), 1);
}
