/*
 * Checks how links that start or activate the program reach those who want them. Links enter
 * through UrlRecievingApplication, by activate() or as an ActivationEvent, and go to the
 * registered listeners; UrlProvider is such a listener and turns each link into a Qt signal. All
 * tests share the one application instance, and its last link and listener list carry over from
 * test to test. So each test sets the link it relies on, and every listener has to be removed
 * before it is destroyed.
 */
#include "ShellTestSupport.h"
#include "support/QtLogCapture.h"

#include "shell/ActivationEvent.h"
#include "shell/UrlProvider.h"
#include "shell/UrlRecievingApplication.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Writes "<name>:<url>" into a log shared by several listeners, so order shows.
class RecordingListener : public UrlRecievingApplicationEventListener {
public:
    // Registers itself on construction and leaves on destruction, so its scope in a test is
    // exactly the time it listens. The log is held by reference and must be declared before the
    // listener.
    RecordingListener(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {
        UrlRecievingApplication::instance()->addListener(this);
    }
    ~RecordingListener() { UrlRecievingApplication::instance()->removeListener(this); }
    void onUrlReceived(std::string url) override { m_log.push_back(m_name + ":" + url); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

// The instance must exist before the first test calls this, as the pointer is dereferenced
// directly.
UrlRecievingApplication& app() {
    return *UrlRecievingApplication::instance();
}

const QString environmentLink =
    QStringLiteral("ondrixservice://open/ondrixservice/environment?data=AAEC&name=Room%201");

} // namespace

TEST(UrlRecievingApplication, DeliversEachLinkToEveryListenerInOrder) {
    std::vector<std::string> log;
    RecordingListener first("first", log);
    RecordingListener second("second", log);

    app().activate(environmentLink);
    app().activate(QStringLiteral("ondrixservice://b"));
    app().activate(QStringLiteral("ondrixservice://b")); // the same link again is delivered again

    const std::string link = environmentLink.toStdString();
    // Three activations times two listeners give six entries. Each link goes to both listeners, in
    // the order they registered, before the next link is delivered.
    const std::vector<std::string> expected{"first:" + link,           "second:" + link,
                                            "first:ondrixservice://b", "second:ondrixservice://b",
                                            "first:ondrixservice://b", "second:ondrixservice://b"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(app().lastUrl(), "ondrixservice://b");
}

TEST(UrlRecievingApplication, PlainLaunchChangesNothing) {
    std::vector<std::string> log;
    RecordingListener listener("l", log);
    app().activate(QStringLiteral("ondrixservice://kept"));
    // The link above was delivered to the listener too; clearing its entry means anything in the
    // log later comes from the plain launch.
    log.clear();

    const auto capture = TestSupport::captureQtMessages();
    app().activate(QString()); // a start without a link
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(app().lastUrl(), "ondrixservice://kept");
    EXPECT_TRUE(capture.contains("not protocol activation"));
    EXPECT_TRUE(capture.contains("url obtained"));
}

TEST(UrlRecievingApplication, ActivationEventIsAccepted) {
    // These events go straight to event(), without activate(). The result true says that the
    // application handled the event itself, for a launch as well as for a link.
    OndrixService::ActivationEvent e(OndrixService::ActivationEvent::Kind::Protocol, QStringLiteral("x:y"));
    EXPECT_TRUE(app().event(&e));
    OndrixService::ActivationEvent launch(OndrixService::ActivationEvent::Kind::Launch,
                                          QStringLiteral("x:z"));
    EXPECT_TRUE(app().event(&launch));
    EXPECT_EQ(app().lastUrl(), "x:y"); // a launch carries no link even if one is attached
}

TEST(UrlRecievingApplication, ThrowingListenerDoesNotEscapeTheEvent) {
    struct Throwing : UrlRecievingApplicationEventListener {
        void onUrlReceived(std::string) override { throw std::runtime_error("listener failed"); }
    } throwing;
    // This listener does not register itself, so it is added and removed by hand. EXPECT_NO_THROW
    // carries on after a failure, so the removal is always reached; otherwise later tests would
    // call an object that no longer exists.
    app().addListener(&throwing);
    const auto capture = TestSupport::captureQtMessages();
    EXPECT_NO_THROW(app().activate(QStringLiteral("ondrixservice://throws")));
    app().removeListener(&throwing);
    EXPECT_TRUE(capture.contains("listener failed"));
}

TEST(UrlRecievingApplication, StartLinkIsTheFirstArgumentAsUtf8) {
    char program[] = "OndrixService";
    char link[] = "ondrixservice://x/placement?name=\xc3\xa9t\xc3\xa9";
    // Laid out as main() receives it: the program name first and a closing null that the count
    // leaves out, hence 2 with a link and 1 without.
    char* withLink[] = {program, link, nullptr};
    char* withoutLink[] = {program, nullptr};
    EXPECT_EQ(UrlRecievingApplication::startLink(2, withLink),
              QString::fromUtf8("ondrixservice://x/placement?name=\xc3\xa9t\xc3\xa9"));
    EXPECT_TRUE(UrlRecievingApplication::startLink(1, withoutLink).isEmpty());
}

TEST(UrlProvider, SeesAnEarlierLinkThroughIntentLaunchUrlWithoutSignal) {
    app().activate(environmentLink);
    // Created only after the activation, so its signal cannot report that link. It has to be
    // fetched with intentLaunchUrl(), while links from now on arrive both ways.
    OndrixService::UrlProvider provider;
    QSignalSpy received(&provider, &OndrixService::UrlProvider::urlReceived);
    EXPECT_EQ(provider.intentLaunchUrl(), environmentLink);
    EXPECT_EQ(received.count(), 0);

    app().activate(QStringLiteral("ondrixservice://later"));
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("ondrixservice://later"));
    EXPECT_EQ(provider.intentLaunchUrl(), QStringLiteral("ondrixservice://later"));
}

TEST(UrlProvider, NonAsciiLinkArrivesUnchanged) {
    OndrixService::UrlProvider provider;
    QSignalSpy received(&provider, &OndrixService::UrlProvider::urlReceived);
    // Raw: percent escapes, spaces and characters outside ASCII (and outside the BMP) are kept.
    const QString link = QString::fromUtf8("ondrixservice://x/environment?data=AA&name=K\xc3\xbc"
                                           "che Zimmer %20 \xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80");
    app().activate(link);
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), link);
    // The last link is kept as UTF-8. The final character, for example, is two UTF-16 units in the
    // QString but the four bytes f0 9f 98 80 here.
    EXPECT_EQ(app().lastUrl(), link.toUtf8().toStdString());
}

TEST(UrlProvider, EmptyLinkIsNotDelivered) {
    OndrixService::UrlProvider provider;
    QSignalSpy received(&provider, &OndrixService::UrlProvider::urlReceived);
    app().activate(QString());
    EXPECT_EQ(received.count(), 0);
}

TEST(UrlProvider, LeavesTheListenersWhenDestroyed) {
    auto provider = std::make_unique<OndrixService::UrlProvider>();
    // The destructor must take the provider off the listener list, or the activation below would
    // call a destroyed object.
    provider.reset();
    EXPECT_NO_FATAL_FAILURE(app().activate(QStringLiteral("ondrixservice://after")));
}

TEST(UrlProvider, CastsToBothNames) {
    OndrixService::UrlProvider provider;
    QObject* object = &provider;
    // The cast works only if the interface is declared to Qt and named in the provider's
    // Q_INTERFACES. The qt_metacast checks below compare plain strings, so the provider is found
    // by its name with the namespace.
    EXPECT_NE(qobject_cast<UrlRecievingApplicationEventListener*>(object), nullptr);
    EXPECT_NE(object->qt_metacast("UrlRecievingApplicationEventListener"), nullptr);
    EXPECT_NE(object->qt_metacast("OndrixService::UrlProvider"), nullptr);
}
