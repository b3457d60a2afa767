/*
 * Exercises the preferences store against a real INI file in a temporary folder. Values are read
 * back through the same object, through a second object on the same path, through a child process
 * and through a QML expression, which separates what is held in memory from what reached the disk.
 * The failure tests make the folder impossible to create or the write itself fail, then check that
 * set reports false and that the key is not left behind.
 */
#include "ShellTestSupport.h"

#include "shell/SharedPreferences.h"

#include <QFile>
#include <QJSValue>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using OndrixService::SharedPreferences;

namespace {

class SharedPreferencesTest : public ::testing::Test {
protected:
    // Created afresh for each test and deleted with its contents afterwards, so no test sees
    // values stored by another.
    QTemporaryDir dir;
    // A folder that does not exist yet, as on a first start.
    QString filePath() const { return dir.path() + QStringLiteral("/config/SharedPreferences.ini"); }
};

} // namespace

TEST_F(SharedPreferencesTest, UnsetKeyIsUndefined) {
    SharedPreferences preferences(filePath());
    EXPECT_FALSE(preferences.get(QStringLiteral("positionMetric")).isValid());
    EXPECT_FALSE(preferences.contains(QStringLiteral("positionMetric")));
    EXPECT_FALSE(QFile::exists(filePath())); // nothing is written before the first set
}

TEST_F(SharedPreferencesTest, SetValuesAreReadInThisRunAndTheNext) {
    {
        SharedPreferences preferences(filePath());
        EXPECT_TRUE(preferences.set(QStringLiteral("positionMetric"), QStringLiteral("cm")));
        EXPECT_TRUE(preferences.set(QStringLiteral("rotationMetric"), 2));
        // The literal is split because "c" is a hex digit: unsplit, \xbcche would be read as one
        // longer escape starting \xbcc.
        EXPECT_TRUE(preferences.set(QStringLiteral("name"), QString::fromUtf8("K\xc3\xbc"
                                                                              "che")));
        EXPECT_EQ(preferences.get(QStringLiteral("positionMetric")).toString(), QStringLiteral("cm"));
        EXPECT_EQ(preferences.get(QStringLiteral("rotationMetric")).toInt(), 2);
        EXPECT_TRUE(preferences.contains(QStringLiteral("rotationMetric")));
        ASSERT_TRUE(QFile::exists(filePath())); // written at once, not at exit

        // Another process (a restart) reads what this one wrote while it still runs.
        QString output;
        EXPECT_EQ(ShellTest::runChild({QStringLiteral("preferences-get"), filePath(), QStringLiteral("name")},
                                      &output),
                  0);
        EXPECT_EQ(output, QString::fromUtf8("K\xc3\xbc"
                                            "che"));
        // The child exits with 0 for an unset key too, so only its printed text tells the two
        // cases apart.
        EXPECT_EQ(ShellTest::runChild(
                      {QStringLiteral("preferences-get"), filePath(), QStringLiteral("missing")}, &output),
                  0);
        EXPECT_EQ(output, QStringLiteral("<undefined>"));
    }
    // The first object is gone by now, so the value can only come from the file.
    SharedPreferences reopened(filePath());
    EXPECT_EQ(reopened.get(QStringLiteral("positionMetric")).toString(), QStringLiteral("cm"));
}

TEST_F(SharedPreferencesTest, ClearRemovesEveryKey) {
    SharedPreferences preferences(filePath());
    ASSERT_TRUE(preferences.set(QStringLiteral("a"), 1));
    ASSERT_TRUE(preferences.set(QStringLiteral("b"), QStringLiteral("x")));
    preferences.clear();
    EXPECT_FALSE(preferences.contains(QStringLiteral("a")));
    EXPECT_FALSE(preferences.contains(QStringLiteral("b")));
    EXPECT_FALSE(preferences.get(QStringLiteral("a")).isValid());
}

TEST_F(SharedPreferencesTest, EmptyKeyIsRefusedRatherThanReportedStored) {
    SharedPreferences preferences(filePath());
    EXPECT_FALSE(preferences.set(QString(), 1));
    EXPECT_FALSE(preferences.contains(QString()));
    // The refused key must not leave the object in a failed state that spoils later writes.
    EXPECT_TRUE(preferences.set(QStringLiteral("a"), 1));
}

TEST_F(SharedPreferencesTest, UnwritableFolderGivesFalse) {
    // A folder path that runs through a plain file cannot be created, even by root.
    QFile blocker(dir.path() + QStringLiteral("/file"));
    // Opening for writing creates the file; from then on "file" cannot serve as a folder in the
    // path below.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SharedPreferences preferences(dir.path() + QStringLiteral("/file/config/SharedPreferences.ini"));
    EXPECT_FALSE(preferences.set(QStringLiteral("a"), 1));
    EXPECT_FALSE(preferences.contains(QStringLiteral("a")));
}

TEST_F(SharedPreferencesTest, FailedWriteGivesFalseAndStoresNothing) {
    SharedPreferences preferences(filePath());
    ASSERT_TRUE(preferences.set(QStringLiteral("kept"), 1));

    // The folder and file are writable, but the write itself fails (file size limit).
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the size limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write returns an error that set can report.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges. The 4096-character value below cannot fit in 16 bytes.
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The result is kept and checked only after the limit and signal handler are restored, because
    // both apply to the whole process and could also disturb a test report being written to a
    // file.
    const bool written = preferences.set(QStringLiteral("large"), QString(4096, QLatin1Char('x')));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_FALSE(preferences.contains(QStringLiteral("large")));
    EXPECT_EQ(preferences.get(QStringLiteral("kept")).toInt(), 1);
    // Once writing works again, set reports success again.
    EXPECT_TRUE(preferences.set(QStringLiteral("later"), 2));
    // Reads the file anew, which shows that the failed write damaged neither the older key nor the
    // one stored after it.
    SharedPreferences reopened(filePath());
    EXPECT_EQ(reopened.get(QStringLiteral("later")).toInt(), 2);
    EXPECT_EQ(reopened.get(QStringLiteral("kept")).toInt(), 1);
}

TEST_F(SharedPreferencesTest, QmlSeesUndefinedForAnUnsetKey) {
    SharedPreferences preferences(filePath());
    ASSERT_TRUE(preferences.set(QStringLiteral("positionMetric"), QStringLiteral("mm")));
    QQmlEngine engine;
    // The context does not take ownership of the object. It is declared before the engine and so
    // is destroyed after it.
    engine.rootContext()->setContextProperty(QStringLiteral("sharedPreferences"), &preferences);
    // The strict comparison runs inside the script, so a null or an empty string in place of
    // undefined would fail.
    QQmlExpression unset(engine.rootContext(), nullptr,
                         QStringLiteral("sharedPreferences.get(\"rotationMetric\") === undefined"));
    EXPECT_TRUE(unset.evaluate().toBool());
    QQmlExpression set(engine.rootContext(), nullptr,
                       QStringLiteral("sharedPreferences.get(\"positionMetric\")"));
    EXPECT_EQ(set.evaluate().toString(), QStringLiteral("mm"));
}

TEST(SharedPreferencesLocation, IsTheProgramsOwnConfigurationFolder) {
    EXPECT_EQ(SharedPreferences::defaultFilePath(),
              QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                  QStringLiteral("/SharedPreferences.ini"));
    // On Linux the application folder is the general configuration folder plus the organization
    // and application names, so the two paths would coincide if neither name were set.
    EXPECT_NE(SharedPreferences::defaultFilePath(),
              QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
                  QStringLiteral("/SharedPreferences.ini"));
}
