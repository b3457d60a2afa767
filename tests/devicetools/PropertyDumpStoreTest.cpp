// The property dump store alone, without QML: what each operation answers, the names it takes
// (the plain-name rule it shares with the file store, and the dumps already on disk under it),
// and a save killed part way leaving a whole dump.
#include "support/Eventually.h"
#include "support/QtLogCapture.h"
#include "support/TemporaryDataFolder.h"

#include "devicetools/PropertyDumpStore.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using OndrixService::PropertyDumpStore;
using Properties = PropertyDumpStore::Properties;
using TestSupport::captureQtMessages;
using TestSupport::qtLines;

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string joined(const TestSupport::LogCapture& log) {
    return qtLines(log).join('\n').toStdString();
}

class PropertyDumpStoreTest : public ::testing::Test {
protected:
    TestSupport::TemporaryDataFolder folder;
    fs::path base = fs::path(folder.base()) / "mdnProperties";
    PropertyDumpStore store{QString::fromStdString(base.string())};
};

// Each operation's answer over one dump's life: saved (base folder made), listed, loaded, saved
// over, removed, and the answers once it is gone.
TEST_F(PropertyDumpStoreTest, ADumpsLife) {
    const QString dump = QStringLiteral("X123_tmp");
    const Properties first{{"sys/HardwareName", "OndrixTracker"}, {"cfg/Channel", "11"}, {"top", ""}};
    const Properties second{{"cfg/Channel", "15"}, {"cfg/Calibration.b", QByteArray("\x01\0\x02", 3)}};

    EXPECT_FALSE(store.exists(dump));
    EXPECT_EQ(store.load(dump), Properties());
    EXPECT_EQ(store.dumpsOf(QStringLiteral("X123")), QStringList());

    ASSERT_TRUE(store.save(first, dump));
    EXPECT_TRUE(store.exists(dump));
    EXPECT_EQ(store.load(dump), first);
    ASSERT_TRUE(store.save(second, dump));
    EXPECT_EQ(store.load(dump), second);
    EXPECT_EQ(entriesOf(base), std::vector<std::string>{"X123_tmp"});

    const QString stamped = PropertyDumpStore::dumpName(QStringLiteral("X123"), false,
                                                        QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)));
    EXPECT_EQ(stamped, QStringLiteral("X123_12.31-23.59.58"));
    ASSERT_TRUE(store.save(first, stamped));
    EXPECT_EQ(store.dumpsOf(QStringLiteral("X123")), (QStringList{stamped, dump}));
    EXPECT_EQ(store.dumpsOf(QStringLiteral("X12")), QStringList());

    EXPECT_TRUE(store.remove(dump));
    EXPECT_FALSE(store.exists(dump));
    EXPECT_EQ(store.load(dump), Properties());
    EXPECT_EQ(store.dumpsOf(QStringLiteral("X123")), QStringList{stamped});
    // A dump that is not there is no failure to remove.
    EXPECT_TRUE(store.remove(dump));
    EXPECT_EQ(store.load(stamped), first);
}

// Dump names follow the file store's plain-name rule, counted in the bytes the file system is
// given; a name refused touches nothing and says why. A dump that the program saved before
// (any plain name up to 255 bytes) loads, lists and is removed as before.
TEST_F(PropertyDumpStoreTest, NamesFollowThePlainNameRule) {
    struct Case {
        const char* why;
        QString name;
        bool taken;
        const char* logged; // for a refused name
    };
    const QString zero = QStringLiteral("X1") + QChar(0) + QStringLiteral("_tmp");
    const std::vector<Case> cases = {
        {"ASCII, 255 bytes", QString(251, 'X') + QStringLiteral("_tmp"), true, ""},
        {"four-byte characters, 255 bytes",
         QStringLiteral("\U0001F600").repeated(62) + QStringLiteral("XYZ_tmp"), true, ""},
        {"a leading dot", QStringLiteral(".X_tmp"), true, ""},
        {"ASCII, 256 bytes", QString(252, 'X') + QStringLiteral("_tmp"), false,
         "PropertyDumpStore::save: the dump name \"XXXX"},
        {"128 two-byte characters, 256 bytes", QStringLiteral("\u00e9").repeated(128), false,
         "takes 256 bytes, more than the 255 bytes a folder name holds"},
        {"empty", QString(), false, "PropertyDumpStore::save: \"\" names no dump"},
        {"the folder above", QStringLiteral(".."), false, "PropertyDumpStore::save: \"..\" names no dump"},
        {"a slash", QStringLiteral("a/b"), false, "\"a/b\" names no dump"},
        {"a backslash", QStringLiteral("a\\b"), false, "\"a\\b\" names no dump"},
        {"a zero character", zero, false, "\"X1\\0_tmp\" names no dump"},
    };
    const Properties properties{{"cfg/Channel", "11"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto log = captureQtMessages();
        EXPECT_EQ(store.save(properties, c.name), c.taken) << joined(log);
        EXPECT_EQ(store.exists(c.name), c.taken);
        EXPECT_EQ(store.load(c.name), c.taken ? properties : Properties());
        EXPECT_EQ(store.remove(c.name), c.taken);
        EXPECT_FALSE(store.exists(c.name));
        if (!c.taken) {
            EXPECT_TRUE(log.contains(c.logged)) << joined(log);
        }
        EXPECT_TRUE(!fs::exists(base) || fs::is_empty(base));
    }

    // Dumps written before, straight on disk, under the longest names.
    for (const Case& c : cases) {
        if (!c.taken)
            continue;
        SCOPED_TRACE(c.why);
        const fs::path dump = base / c.name.toStdString();
        writeText(dump / "sys" / "HardwareName", "OndrixTracker");
        EXPECT_EQ(store.load(c.name), (Properties{{"sys/HardwareName", "OndrixTracker"}}));
        EXPECT_EQ(store.dumpsOf(c.name.section('_', 0, 0)), QStringList{c.name});
        EXPECT_TRUE(store.remove(c.name));
        EXPECT_FALSE(fs::exists(dump));
    }
}

// A key the file system could not take as a path (a part longer than a file name) fails the
// save, so the old dump stays whole: a dump without the key would have a restore delete it from
// the node. Keys that are no file names at all are left out as before.
TEST_F(PropertyDumpStoreTest, AKeyTooLongForAFileKeepsTheOldDump) {
    const QString dump = QStringLiteral("X123_tmp");
    const Properties old{{"cfg/Channel", "11"}};
    ASSERT_TRUE(store.save(old, dump));

    for (const QString& key :
         {QStringLiteral("cfg/") + QString(256, 'k'), QString(256, 'k') + QStringLiteral("/v")}) {
        SCOPED_TRACE(key.size());
        const auto log = captureQtMessages();
        EXPECT_FALSE(store.save({{"cfg/Channel", "15"}, {key, "v"}}, dump));
        EXPECT_EQ(store.load(dump), old);
        EXPECT_EQ(entriesOf(base), std::vector<std::string>{"X123_tmp"});
        EXPECT_TRUE(log.contains("is longer than the 255 bytes a file name holds")) << joined(log);
        EXPECT_TRUE(log.contains("the dump X123_tmp stays as it was")) << joined(log);
    }

    const auto log = captureQtMessages();
    EXPECT_TRUE(store.save({{"cfg/Channel", "15"}, {"a\\b", "v"}}, dump));
    EXPECT_EQ(store.load(dump), (Properties{{"cfg/Channel", "15"}}));
    EXPECT_TRUE(log.contains("the key \"a\\b\" is no file name")) << joined(log);
}

// A save killed part way (kill -9) leaves a whole dump, the old one or the new one; the dump is
// still listed, the killed save's leftovers are not, and the next save clears them.
TEST_F(PropertyDumpStoreTest, ASaveKilledPartWayLeavesAWholeDump) {
    Properties first;
    Properties second;
    for (int i = 0; i < 40; ++i) {
        first.insert(QStringLiteral("cfg/a%1").arg(i), QByteArray(100, char('a' + i % 26)));
        if (i % 3 != 0)
            second.insert(QStringLiteral("sys/b%1").arg(i), QByteArray(50, char('A' + i % 26)));
    }
    const QString dump = QStringLiteral("X123_tmp");
    ASSERT_TRUE(store.save(first, dump));
    const auto saving = [&] {
        for (const auto& entry : fs::directory_iterator(base))
            if (entry.path().filename().string().rfind(".saving", 0) == 0)
                return true;
        return false;
    };
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        // Saves the two in turn until it is killed; ends by itself should the test not get that far.
        const auto end = std::chrono::steady_clock::now() + TestSupport::kHangGuard;
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
            store.save(i % 2 == 0 ? second : first, dump);
        ::_exit(0);
    }
    EXPECT_TRUE(TestSupport::eventually(saving));
    ::kill(saver, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);

    const Properties loaded = store.load(dump);
    EXPECT_TRUE(loaded == first || loaded == second) << loaded.size() << " properties";
    EXPECT_EQ(store.dumpsOf(QStringLiteral("X123")), QStringList{dump});
    ASSERT_TRUE(store.save(second, dump));
    EXPECT_EQ(store.load(dump), second);
    EXPECT_EQ(entriesOf(base), std::vector<std::string>{"X123_tmp"});
}

} // namespace
