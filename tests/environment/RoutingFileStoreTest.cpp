// Routing files: names that stay inside the folder, one file per environment and version of it,
// the older file going only after a successful save, and damaged files refused.

#include "environment/RoutingFileStore.h"
#include "environment/RigidFieldEdit.h"

#include "EnvironmentQtTestSupport.h"
#include "environment/core/RoutingFile.h"
#include "environment/core/RoutingGrid.h"
#include "environment/core/RoutingStrategies.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

using namespace OndrixService;

using EnvironmentQtTest::bar;
using EnvironmentQtTest::rigidRecord;
using OndrixService::RigidFieldEdit;
using OndrixService::RoutingFileStore;

namespace {

QByteArray threeBars() {
    return rigidRecord("puzzle", 14, 10, {bar(4, 4, 0), bar(9, 5, 1), bar(6, 7, 0)});
}

QByteArray bytesOf(const RoutingState& state) {
    const auto bytes = RoutingFile::serialize(state);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// A store in a folder of its own, and an environment with one socket routed to its bars.
struct RoutingFiles : testing::Test {
    RoutingFiles() {
        edit.setSerializedEnvironment(threeBars());
        // Read back from the edit, just as the changed record is later, so the two differ by the
        // added bar and not by who wrote the bytes.
        record = edit.serializedEnvironment().toByteArray();
        // The grid works on routed itself, so the router's result ends up in the member. The fixed
        // seed 1 gives the same routing on each run.
        RoutingGrid grid(*edit.getField(), routed);
        grid.resetRoutingCells();
        routed.powerSockets.push_back({{0, 5}, 0});
        OndrixFramework::RandomGenerator random{1};
        RoutingRun run;
        run.random = &random;
        routeClosestFirst(grid, run);
    }
    QString path(const QString& name, const QByteArray& environment) const {
        return store.folder() + QLatin1Char('/') + RoutingFileStore::fileName(name, environment);
    }
    std::optional<RoutingState> load(const QString& name, const QByteArray& environment) const {
        return store.load(name, environment, *edit.getField());
    }

    // Declared before the store, whose initializer reads dir.path(). The routing folder inside it
    // does not exist yet, so the first save has to make it.
    QTemporaryDir dir;
    RoutingFileStore store{dir.path() + QStringLiteral("/routing")};
    RigidFieldEdit edit;
    QByteArray record;
    RoutingState routed;
};

TEST_F(RoutingFiles, NamesStayInTheFolder) {
    // A separator, a parent folder, the escape character itself, a name too long once escaped (the
    // accented letter becomes %C3%A9, so 128 of them would take 768 characters), and a name that
    // begins with another.
    const QString names[] = {QStringLiteral("a/b"),      QStringLiteral(".."),
                             QStringLiteral("100%"),     QString(128, QChar(0x00e9)),
                             QStringLiteral("FenrikX4"), QStringLiteral("Fenrik")};
    for (const QString& name : names) {
        ASSERT_TRUE(store.save(name, record, routed)) << name.toStdString();
    }
    const QStringList files = QDir(store.folder()).entryList(QDir::Files);
    // Six names, six files: no two names share one, no temporary file remains, and saving Fenrik
    // after FenrikX4 did not remove the longer name's file.
    EXPECT_EQ(files.size(), 6) << files.join(' ').toStdString();
    for (const QString& name : names) {
        EXPECT_TRUE(QFile::exists(path(name, record))) << name.toStdString();
        EXPECT_FALSE(RoutingFileStore::fileName(name, record).contains(QLatin1Char('/')));
    }
    // Pins the exact name for a fixed input: the slash becomes %2F and the environment gives the
    // part after the dot. With another scheme, files saved earlier would no longer be found.
    EXPECT_EQ(RoutingFileStore::fileName(QStringLiteral("a/b"), QByteArray("abc")),
              QStringLiteral("a%2Fb.YvglMA"));
    // An escaped name has two hex digits after each %, so the prefix %% cannot collide with one.
    EXPECT_TRUE(RoutingFileStore::fileName(QString(128, QChar(0x00e9)), record).startsWith("%%"));
}

TEST_F(RoutingFiles, ASaveReplacesOnlyTheOlderFileOfItsEnvironment) {
    ASSERT_TRUE(store.save(QStringLiteral("Fenrik"), record, routed));
    ASSERT_TRUE(store.save(QStringLiteral("FenrikX4"), record, routed));
    const auto loaded = load(QStringLiteral("Fenrik"), record);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(bytesOf(*loaded), bytesOf(routed));

    // A changed environment: its routing is not found, and saving it replaces the older file of
    // "Fenrik" but keeps that of "FenrikX4".
    edit.addBar(11, 2, 0);
    const QByteArray changed = edit.serializedEnvironment().toByteArray();
    EXPECT_FALSE(load(QStringLiteral("Fenrik"), changed));
    ASSERT_TRUE(store.save(QStringLiteral("Fenrik"), changed, routed));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Fenrik"), record)));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Fenrik"), changed)));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("FenrikX4"), record)));
}

TEST_F(RoutingFiles, DamagedFilesAreRefused) {
    ASSERT_TRUE(store.save(QStringLiteral("Lab"), record, routed));
    const QString file = path(QStringLiteral("Lab"), record);
    const QByteArray good = bytesOf(routed);
    // Each case is built from the good bytes, not from the case before. The 0x7f bytes make counts
    // far beyond what the file holds; the wrong size replaces bytes 16 to 23, keeping the length,
    // with a value that is neither 14 nor 10; the last case adds 1 MiB.
    const std::pair<const char*, QByteArray> cases[] = {
        {"truncated", good.left(good.size() - 5)},
        {"huge counts", QByteArray(8, '\x7f') + good.mid(8)},
        {"wrong size", good.left(16) + QByteArray::fromHex("0000000000000009") + good.mid(24)},
        {"larger than any routing of the field", good + QByteArray(1 << 20, '\0')},
    };
    for (const auto& [what, bytes] : cases) {
        QFile damaged(file);
        // Without truncation the first case would leave the good file's last 5 bytes in place, and
        // the file would still be whole.
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(bytes);
        damaged.close();
        EXPECT_FALSE(load(QStringLiteral("Lab"), record)) << what;
    }
}

TEST_F(RoutingFiles, AFailedSaveIsReportedAndKeepsTheOlderFile) {
    ASSERT_TRUE(store.save(QStringLiteral("Hall"), record, routed));
    const QString older = path(QStringLiteral("Hall"), record);
    // The new file's place is taken by a folder (as root a read-only folder would not stop us).
    edit.addBar(11, 2, 0);
    const QByteArray changed = edit.serializedEnvironment().toByteArray();
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Hall"), changed)));
    EXPECT_FALSE(store.save(QStringLiteral("Hall"), changed, routed));
    // The older file may go only after the new one is in place; removing it first would lose the
    // routing when the save fails.
    EXPECT_TRUE(QFile::exists(older));

    // The folder cannot be made.
    ASSERT_TRUE(QDir(store.folder()).removeRecursively());
    // An empty file is enough: while it holds the folder's name, no folder can be made there.
    QFile blocker(store.folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(store.save(QStringLiteral("Hall"), record, routed));
}

} // namespace
