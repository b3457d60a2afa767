/*
 * Checks how long log texts are shortened and which lines the program's log categories let
 * through. The excerpt cases run each text as a string and as bytes. The category test sends lines
 * through QmlLog while a scoped handler gathers what Qt delivers in one shared list, first under
 * the default rules and then with debug switched on.
 */
#include "shell/Logging.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using OndrixService::logExcerpt;

namespace {

struct ExcerptCase {
    const char* what;
    QString text;
    QString expected;
};

TEST(Logging, ARecordOrLinkIsCutToItsHeadAndLength) {
    const QString head(64, QLatin1Char('a'));
    // The limit is 64 characters. With 65, the first 64 stay and the full length is appended. In
    // the last case the 4 placeholder characters and 64 letters make 68, so the head keeps those 4
    // and 60 letters.
    const std::vector<ExcerptCase> cases = {
        {"empty", QString(), QString()},
        {"short", QStringLiteral("data=AAA"), QStringLiteral("data=AAA")},
        {"exactly the head", head, head},
        {"one more", head + QLatin1Char('b'), head + QStringLiteral("... (65 characters)")},
        // Placeholders inside the text are text, not the length's place.
        {"placeholders", QStringLiteral("%2%1") + head,
         QStringLiteral("%2%1") + head.left(60) + QStringLiteral("... (68 characters)")},
    };
    for (const ExcerptCase& c : cases) {
        EXPECT_EQ(logExcerpt(c.text), c.expected) << c.what;
        // Record bytes read the same, counted in bytes.
        QString expectedBytes = c.expected;
        // The texts are plain ASCII, so bytes and characters give the same count and the unit
        // alone differs. Texts that were not cut have no such ending and stay as they are.
        expectedBytes.replace(QStringLiteral(" characters)"), QStringLiteral(" bytes)"));
        EXPECT_EQ(logExcerpt(c.text.toUtf8()), expectedBytes) << c.what;
    }
}

// What reached Qt's message handler: "<category>|<type>|<text>".
std::vector<std::string> captured;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    captured.push_back(std::string(context.category) + "|" + std::to_string(type) + "|" + text.toStdString());
}

class ScopedHandler {
public:
    ScopedHandler() : m_previous(qInstallMessageHandler(capture)) { captured.clear(); }
    ~ScopedHandler() {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }

private:
    QtMessageHandler m_previous;
};

TEST(Logging, DebugLinesAreOffUntilTheRulesTurnThemOn) {
    // Rules from this variable take precedence over those set in code, so neither the defaults nor
    // the rule set below could be tested.
    if (!qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        GTEST_SKIP() << "QT_LOGGING_RULES is set for this run";
    ScopedHandler handler;
    OndrixService::QmlLog log;
    const QStringList parts = {QStringLiteral("shell"), QStringLiteral("entities"),
                               QStringLiteral("environment"), QStringLiteral("engine"),
                               QStringLiteral("devicetools")};
    for (const QString& part : parts) {
        log.debug(part, QStringLiteral("quiet"));
        log.warning(part, QStringLiteral("loud"));
    }
    // Five warnings and no debug line. It is an ASSERT because the loop below indexes the list by
    // part.
    ASSERT_EQ(captured.size(), static_cast<std::size_t>(parts.size()));
    for (int i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(captured[i],
                  "ondrix." + parts[i].toStdString() + "|" + std::to_string(QtWarningMsg) + "|loud");
    }
    // Information stays on too (a toast nobody could show is logged so).
    EXPECT_TRUE(OndrixService::lcShell().isInfoEnabled());

    captured.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("ondrix.*.debug=true"));
    for (const QString& part : parts)
        log.debug(part, QStringLiteral("now"));
    // A part nobody named logs as the shell.
    log.debug(QStringLiteral("garden"), QStringLiteral("stray"));
    // Five parts and the stray line make six.
    ASSERT_EQ(captured.size(), static_cast<std::size_t>(parts.size()) + 1);
    EXPECT_EQ(captured.front(), "ondrix.shell|" + std::to_string(QtDebugMsg) + "|now");
    EXPECT_EQ(captured.back(), "ondrix.shell|" + std::to_string(QtDebugMsg) + "|stray");
}

} // namespace
