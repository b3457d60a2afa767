#include "ShellTestSupport.h"

#include "shell/SingleInstance.h"
#include "shell/UrlProvider.h"
#include "shell/UrlRecievingApplication.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <unistd.h>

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
    qToBigEndian<quint32>(SingleInstance::MaxLinkBytes + 1, header);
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
    const QString huge(static_cast<int>(SingleInstance::MaxLinkBytes) + 1, QLatin1Char('a'));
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
