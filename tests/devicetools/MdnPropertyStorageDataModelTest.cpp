// Property dumps in a temporary folder: values kept byte for byte, names that would leave the
// dump folder refused before anything is touched, and a save that fails part way leaving the
// old dump whole.
#include "support/Eventually.h"
#include "support/QtLogCapture.h"
#include "support/TemporaryDataFolder.h"

#include "devicetools/MdnPropertyStorageDataModel.h"

#include <QDateTime>
#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using OndrixService::MdnPropertyStorageDataModel;
using TestSupport::captureQtMessages;
using TestSupport::qtLines;

QByteArray bytes(const char* data, int size) {
    return QByteArray(data, size);
}

std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Everything below root: files with their bytes, folders as "<dir>", links with their target.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).string();
        if (it->is_symlink())
            entries[relative] = "<link to " + fs::read_symlink(it->path()).string() + ">";
        else if (it->is_directory())
            entries[relative] = "<dir>";
        else
            entries[relative] = fileText(it->path());
    }
    return entries;
}

class MdnPropertyStorageDataModelTest : public ::testing::Test {
protected:
    TestSupport::TemporaryDataFolder folder;
    // The base folder sits two levels below the temporary folder, so names that climb out of it
    // still land where the test sees them.
    fs::path root = fs::path(folder.base());
    fs::path base = root / "data" / "mdnProperties";
    MdnPropertyStorageDataModel model{QString::fromStdString(base.string())};
};

TEST_F(MdnPropertyStorageDataModelTest, DumpsComeBackByteForByte) {
    struct Case {
        const char* name;
        QVariantMap properties;
        // Files of the dump, relative to its folder, with their bytes.
        std::map<std::string, std::string> files;
    };
    const std::vector<Case> cases = {
        {"zero bytes",
         {{"cfg/LedOff.b", bytes("\0", 1)}, {"cfg/Calibration.b", bytes("\x01\0\0\x02\0", 5)}},
         {{"cfg/LedOff.b", std::string("\0", 1)}, {"cfg/Calibration.b", std::string("\x01\0\0\x02\0", 5)}}},
        {"nested keys",
         {{"sys/HardwareName", QByteArray("OndrixTracker")},
          {"a/b/c/d", QByteArray("deep")},
          {"top", QByteArray()}},
         {{"sys/HardwareName", "OndrixTracker"}, {"a/b/c/d", "deep"}, {"top", ""}}},
        {"text values become their UTF-8 bytes",
         {{"cfg/Name", QStringLiteral("Zürich")}},
         {{"cfg/Name", "Zürich"}}},
        {"empty map", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dump = QStringLiteral("X123_tmp");
        model.savePropertyDump(c.properties, dump);

        ASSERT_TRUE(model.dumpExists(dump));
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(base / "X123_tmp"))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), base / "X123_tmp").string()] = fileText(entry.path());
        EXPECT_EQ(files, c.files);

        QVariantMap expected;
        for (auto it = c.properties.cbegin(); it != c.properties.cend(); ++it)
            expected.insert(it.key(), it.value().toByteArray());
        EXPECT_EQ(model.loadPropertyDump(dump), expected);
    }
}

TEST_F(MdnPropertyStorageDataModelTest, SavingOverADumpDropsItsStaleFiles) {
    const QString dump = QStringLiteral("X123_tmp");
    model.savePropertyDump({{"sys/HardwareName", QByteArray("old")}, {"cfg/Channel", QByteArray("11")}},
                           dump);
    model.savePropertyDump({{"cfg/Channel", QByteArray("15")}}, dump);

    EXPECT_EQ(model.loadPropertyDump(dump), (QVariantMap{{"cfg/Channel", QByteArray("15")}}));
    // Nothing of the old dump or of the save is left beside it.
    EXPECT_EQ(snapshot(base),
              (std::map<std::string, std::string>{
                  {"X123_tmp", "<dir>"}, {"X123_tmp/cfg", "<dir>"}, {"X123_tmp/cfg/Channel", "15"}}));
}

TEST_F(MdnPropertyStorageDataModelTest, KeysThatNeedAFileAsAFolderAreSkippedAndLogged) {
    const auto log = captureQtMessages();
    model.savePropertyDump({{"a", QByteArray("1")},
                            {"a/b", QByteArray("2")},
                            {"a/b/c", QByteArray("3")},
                            {"ab/c", QByteArray("4")}},
                           QStringLiteral("d"));

    EXPECT_EQ(model.loadPropertyDump(QStringLiteral("d")),
              (QVariantMap{{"a", QByteArray("1")}, {"ab/c", QByteArray("4")}}));
    EXPECT_TRUE(log.contains("skipped the key \"a/b\""));
    EXPECT_TRUE(log.contains("skipped the key \"a/b/c\""));
}

TEST_F(MdnPropertyStorageDataModelTest, DumpNamesTellTemporaryFromTimestamped) {
    EXPECT_EQ(model.getDumpName(QStringLiteral("X123"), true), QStringLiteral("X123_tmp"));

    const QString format = QStringLiteral("_MM.dd-hh.mm.ss");
    const QString before = QDateTime::currentDateTime().toString(format);
    const QString name = model.getDumpName(QStringLiteral("X123"), false);
    const QString after = QDateTime::currentDateTime().toString(format);
    EXPECT_TRUE(name == QStringLiteral("X123") + before || name == QStringLiteral("X123") + after)
        << name.toStdString();
    EXPECT_TRUE(QDateTime::fromString(name.mid(4), format).isValid()) << name.toStdString();
    // Nothing is made for a name.
    EXPECT_FALSE(fs::exists(base));
}

TEST_F(MdnPropertyStorageDataModelTest, ReloadListsTheDumpsOfOneNode) {
    for (const char* folder : {"X123_tmp", "X123_11.02-09.30.00", "X1234_tmp", "X123a", "X123", "Y_X123",
                               "X_1_tmp", ".saving\\X123_tmp"})
        fs::create_directories(base / folder);
    writeText(base / "X123_file", "a file is no dump");

    struct Case {
        const char* id;
        QVariantList dumps; // in byte order
    };
    const std::vector<Case> cases = {
        {"X123", {"X123", "X123_11.02-09.30.00", "X123_tmp"}},
        {"X1234", {"X1234_tmp"}},
        // Only the text before the first "_" is compared, so such an id never meets its dumps.
        {"X_1", {}},
        {"X", {"X_1_tmp"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QSignalSpy changed(&model, &MdnPropertyStorageDataModel::propertyDumpsChanged);
        model.reloadPropertyDumps(QString::fromUtf8(c.id));
        EXPECT_EQ(model.propertyDumps(), c.dumps);
        EXPECT_EQ(changed.count(), 1);
    }
}

TEST_F(MdnPropertyStorageDataModelTest, UnsafeNamesTouchNothing) {
    // Canaries around and inside the base folder, each where an unsafe name would lead.
    writeText(root / "x", "beside data");
    writeText(root / "data" / "x", "beside the base");
    writeText(root / "data" / "a" / "b", "a/b beside the base");
    writeText(base / "keep" / "k", "a dump");
    writeText(base / "x", "a file in the base");
    writeText(root / "outside" / "k", "behind a link");
    fs::create_directory_symlink(root / "outside", base / "link");
    const auto before = snapshot(root);

    const QString zero = QStringLiteral("keep") + QChar(0) + QStringLiteral("x");
    for (const QString& name :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("a\\b"),
          QStringLiteral("../x"), QStringLiteral("link"), zero}) {
        SCOPED_TRACE(name.toStdString());
        model.savePropertyDump({{"k", QByteArray("overwritten")}}, name);
        EXPECT_EQ(model.loadPropertyDump(name), QVariantMap());
        EXPECT_FALSE(model.dumpExists(name));
        model.deleteDump(name);
        EXPECT_EQ(snapshot(root), before);
    }

    // A dump that does not exist is neither read nor removed.
    EXPECT_EQ(model.loadPropertyDump(QStringLiteral("missing")), QVariantMap());
    model.deleteDump(QStringLiteral("missing"));
    EXPECT_EQ(snapshot(root), before);

    // Keys that are no file names are left out; the rest of the dump is saved.
    for (const QString& key :
         {QString(), QStringLiteral("a//b"), QStringLiteral("../x"), QStringLiteral("a\\b"),
          QStringLiteral("./x"), QStringLiteral("a/"), QStringLiteral("k") + QChar(0)}) {
        SCOPED_TRACE(key.toStdString());
        model.savePropertyDump({{key, QByteArray("overwritten")}, {"fine", QByteArray("kept")}},
                               QStringLiteral("keep"));
        auto expected = before;
        expected.erase("data/mdnProperties/keep/k");
        expected["data/mdnProperties/keep/fine"] = "kept";
        EXPECT_EQ(snapshot(root), expected);
        writeText(base / "keep" / "k", "a dump");
        fs::remove(base / "keep" / "fine");
    }
}

// A dump's name is its folder's name, so it may take up to the 255 bytes of UTF-8 a file name
// holds: every such name saves (over an older dump too) and loads, and leaves nothing beside the
// dump. A longer one is refused at the name check, saying why, before anything is made.
TEST_F(MdnPropertyStorageDataModelTest, NamesUpTo255BytesSaveAndLongerAreRefused) {
    const auto repeated = [](const QString& piece, int times, const QString& tail = QString()) {
        return piece.repeated(times) + tail;
    };
    struct Case {
        const char* name;
        QString dumpName;
        int bytes; // its UTF-8 length, checked first
        bool saved;
    };
    const Case cases[] = {
        {"ASCII, 247 bytes", repeated("X", 243, "_tmp"), 247, true},
        {"ASCII, 248 bytes", repeated("X", 244, "_tmp"), 248, true},
        {"ASCII, 255 bytes", repeated("X", 251, "_tmp"), 255, true},
        {"two-byte characters, 248 bytes", repeated(QStringLiteral("\u00e9"), 122, "_tmp"), 248, true},
        {"two-byte characters, 255 bytes", repeated(QStringLiteral("\u00e9"), 125, "X_tmp"), 255, true},
        {"three-byte characters, 255 bytes", repeated(QStringLiteral("\u20ac"), 85), 255, true},
        {"four-byte characters, 255 bytes", repeated(QStringLiteral("\U0001F600"), 62, "XYZ_tmp"), 255, true},
        {"ASCII, 256 bytes", repeated("X", 252, "_tmp"), 256, false},
        {"two-byte characters, 256 bytes in 128 characters", repeated(QStringLiteral("\u00e9"), 128), 256,
         false},
        {"three-byte characters, 258 bytes", repeated(QStringLiteral("\u20ac"), 86), 258, false},
    };
    const QVariantMap first{{"sys/HardwareName", QByteArray("OndrixTracker")},
                            {"cfg/Channel", QByteArray("11")}};
    const QVariantMap second{{"cfg/Channel", QByteArray("15")}, {"top", QByteArray("t")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.dumpName.toUtf8().size(), c.bytes);
        const auto log = captureQtMessages();
        model.savePropertyDump(first, c.dumpName);
        if (!c.saved) {
            EXPECT_FALSE(model.dumpExists(c.dumpName));
            EXPECT_EQ(model.loadPropertyDump(c.dumpName), QVariantMap());
            EXPECT_TRUE(
                log.contains(QStringLiteral("takes %1 bytes, more than the 255 bytes a folder name holds")
                                 .arg(c.bytes)
                                 .toStdString()))
                << qtLines(log).join('\n').toStdString();
            EXPECT_FALSE(log.contains("mkdir failed")) << qtLines(log).join('\n').toStdString();
            EXPECT_FALSE(fs::exists(base) && !fs::is_empty(base));
            continue;
        }
        if (!model.dumpExists(c.dumpName)) {
            ADD_FAILURE() << "not saved: " << qtLines(log).join('\n').toStdString();
            continue;
        }
        EXPECT_EQ(model.loadPropertyDump(c.dumpName), first);
        // Saved again: the old dump is swapped out.
        model.savePropertyDump(second, c.dumpName);
        EXPECT_EQ(model.loadPropertyDump(c.dumpName), second);
        EXPECT_TRUE(qtLines(log).isEmpty()) << qtLines(log).join('\n').toStdString();
        // Only the dump is in the base folder, and it is listed as its node's.
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(base))
            entries.push_back(entry.path().filename().string());
        EXPECT_EQ(entries, std::vector<std::string>{c.dumpName.toStdString()});
        model.reloadPropertyDumps(c.dumpName.section('_', 0, 0));
        EXPECT_EQ(model.propertyDumps(), QVariantList{c.dumpName});
        model.deleteDump(c.dumpName);
        EXPECT_FALSE(model.dumpExists(c.dumpName));
    }
}

// A save killed part way (kill -9) loses nothing: the dump is whole, the old one or the new one,
// and the next save of the dump clears what the killed save left. For the longest name too.
TEST_F(MdnPropertyStorageDataModelTest, ASaveKilledPartWayLosesNothing) {
    QVariantMap first;
    QVariantMap second;
    for (int i = 0; i < 40; ++i) {
        first.insert(QStringLiteral("cfg/a%1").arg(i), QByteArray(100, char('a' + i % 26)));
        if (i % 3 != 0)
            second.insert(QStringLiteral("sys/b%1").arg(i), QByteArray(50, char('A' + i % 26)));
    }
    const auto saving = [&] {
        for (const auto& entry : fs::directory_iterator(base))
            if (entry.path().filename().string().rfind(".saving", 0) == 0)
                return true;
        return false;
    };
    for (const QString& name : {QStringLiteral("X123_tmp"), QString(251, 'X') + QStringLiteral("_tmp")}) {
        SCOPED_TRACE(name.size());
        model.savePropertyDump(first, name);
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            // Saves the two maps in turn until it is killed; ends by itself should the test not
            // get that far.
            MdnPropertyStorageDataModel other(QString::fromStdString(base.string()));
            const auto end = std::chrono::steady_clock::now() + TestSupport::kHangGuard;
            for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
                other.savePropertyDump(i % 2 == 0 ? second : first, name);
            ::_exit(0);
        }
        // Most of a save's time goes on its staging folder: killed while one is there.
        EXPECT_TRUE(TestSupport::eventually(saving));
        ::kill(saver, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);

        const QVariantMap loaded = model.loadPropertyDump(name);
        EXPECT_TRUE(loaded == first || loaded == second) << loaded.size() << " properties";
        model.reloadPropertyDumps(name.section('_', 0, 0));
        EXPECT_EQ(model.propertyDumps(), QVariantList{name});

        model.savePropertyDump(second, name);
        EXPECT_EQ(model.loadPropertyDump(name), second);
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(base))
            entries.push_back(entry.path().filename().string());
        EXPECT_EQ(entries, std::vector<std::string>{name.toStdString()});
        model.deleteDump(name);
    }
}

// A file that grows past this many bytes fails its write, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

TEST_F(MdnPropertyStorageDataModelTest, AFailedSaveKeepsTheOldDumpWhole) {
    const QString dump = QStringLiteral("X123_tmp");
    const QVariantMap old{{"cfg/Calibration.b", QByteArray("old calibration")},
                          {"cfg/Channel", QByteArray("11")},
                          {"sys/HardwareName", QByteArray("OndrixTracker")}};
    model.savePropertyDump(old, dump);
    const auto saved = snapshot(base);

    const auto log = captureQtMessages();
    {
        const FileSizeLimit limit(1024);
        // The second file in key order cannot be written whole.
        model.savePropertyDump({{"cfg/Calibration.b", QByteArray("new calibration")},
                                {"cfg/Channel", QByteArray(4096, 'x')},
                                {"sys/HardwareName", QByteArray("OndrixTracker")}},
                               dump);
    }
    EXPECT_EQ(model.loadPropertyDump(dump), old);
    EXPECT_EQ(snapshot(base), saved);
    EXPECT_TRUE(log.contains("the dump X123_tmp stays as it was")) << qtLines(log).join('\n').toStdString();
}

TEST(MdnPropertyStorageDataModelProgramFolder, DumpsLiveInTheProgramsDataFolder) {
    // The test main points XDG_DATA_HOME at a temporary folder.
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    ASSERT_FALSE(data.isEmpty());
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/mdnProperties";
    EXPECT_EQ(MdnPropertyStorageDataModel::programBaseFolder(), expected);
    EXPECT_TRUE(expected.startsWith(data + '/')) << expected.toStdString();

    MdnPropertyStorageDataModel model;
    // Made with the folders above it on the first save.
    model.savePropertyDump({{"k", QByteArray("v")}}, QStringLiteral("X123_tmp"));
    EXPECT_TRUE(QFileInfo(expected + "/X123_tmp/k").isFile());
    model.deleteDump(QStringLiteral("X123_tmp"));
    EXPECT_FALSE(QFileInfo::exists(expected + "/X123_tmp"));
}

} // namespace
