#include "support/TemporaryDataFolder.h"
#include "support/ThrownText.h"

#include "store/UwpStorage.h"

#include <Log/Log.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Ondrix::Storage;
namespace fs = std::filesystem;
using TestSupport::thrownText;

namespace {

class FileStoreTest : public ::testing::Test {
protected:
    std::vector<std::string> enumerate(const std::string& group) {
        std::vector<std::string> keys;
        for (std::string key = store.next(group, ""); !key.empty(); key = store.next(group, key))
            keys.push_back(key);
        return keys;
    }

    bool hasTemporaryFiles() {
        for (const auto& entry : fs::directory_iterator(root.root()))
            if (entry.path().filename().string().rfind(kTemporaryFilePrefix, 0) == 0)
                return true;
        return false;
    }

    TestSupport::TemporaryDataFolder root;
    BasicStorage& store = UwpStorage::instance();
};

} // namespace

TEST_F(FileStoreTest, RootIsTheLocalFolderAndIsCreated) {
    EXPECT_EQ(store.rootPath(), root.root());
    EXPECT_TRUE(fs::is_directory(root.root()));
}

TEST_F(FileStoreTest, NextOnANewGroupCreatesItsFolderAndFindsNothing) {
    EXPECT_EQ(store.next("fresh", ""), "");
    EXPECT_TRUE(fs::is_directory(root.root() + "/fresh"));
}

TEST_F(FileStoreTest, NextWalksTheKeysInBytewiseOrderIncludingDefault) {
    for (const char* key : {"b", "a", "C", "_", ".default", "\xc3\xa9"})
        store.write("g", key, "v");
    EXPECT_EQ(enumerate("g"), (std::vector<std::string>{".default", "C", "_", "a", "b", "\xc3\xa9"}));
    EXPECT_EQ(store.next("g", "\xc3\xa9"), "");
    EXPECT_EQ(thrownText([&] { store.next("g", "missing"); }), "Invalid key");
    EXPECT_EQ(thrownText([&] { store.next("g", "default"); }), "Invalid key"); // not resolved here
}

TEST_F(FileStoreTest, DefaultAlias) {
    const std::string folder = root.root() + "/g/";
    // Reading an absent default is not an error; writing one is.
    EXPECT_EQ(store.read("g", "default"), "");
    EXPECT_EQ(thrownText([&] { store.write("g", "default", "x"); }),
              "Read file error: file " + folder + ".default is not exist");
    store.write("g", ".default", "missing");
    EXPECT_EQ(thrownText([&] { store.read("g", "default"); }),
              "Read file error: file " + folder + "missing is not exist");
    store.write("g", ".default", "entry");
    store.write("g", "default", "through the alias");
    EXPECT_EQ(store.read("g", "entry"), "through the alias");
    EXPECT_EQ(store.read("g", "default"), "through the alias");
    EXPECT_EQ(store.filePath("g", "default"), folder + "entry");
    store.remove("g", "default");
    EXPECT_FALSE(fs::exists(folder + "entry"));
    EXPECT_EQ(store.read("g", ".default"), "entry");
    // The alias is followed once: a default named "default" is the file of that name.
    store.write("g", ".default", "default");
    store.write("g", "default", "literal");
    EXPECT_EQ(store.read("g", "default"), "literal");
    EXPECT_TRUE(fs::is_regular_file(folder + "default"));
}

TEST_F(FileStoreTest, ValuesReadBackByteForByte) {
    const std::string values[] = {"", "line\nfeeds\r\nand\rreturns\n", std::string("zero\0inside", 11),
                                  std::string(200000, 'x')};
    for (const std::string& value : values) {
        store.write("g", "k", value);
        EXPECT_EQ(store.read("g", "k"), value);
    }
}

TEST_F(FileStoreTest, RemovingAMissingKeySucceeds) {
    EXPECT_NO_THROW(store.remove("g", "missing"));
    store.write("g", "k", "v");
    store.remove("g", "k");
    EXPECT_EQ(thrownText([&] { store.read("g", "k"); }),
              "Read file error: file " + root.root() + "/g/k is not exist");
}

// The store keeps its root open between operations; a root or group folder removed under it is
// made again by the next operation, as when every operation looked both up anew.
TEST_F(FileStoreTest, FoldersRemovedUnderTheStoreAreMadeAgain) {
    store.write("g", "k", "v");
    fs::remove_all(root.root());
    store.write("g", "k", "again");
    EXPECT_EQ(store.read("g", "k"), "again");
    EXPECT_TRUE(fs::is_regular_file(root.root() + "/g/k"));

    fs::remove_all(root.root() + "/g");
    EXPECT_EQ(thrownText([&] { store.read("g", "k"); }),
              "Read file error: file " + root.root() + "/g/k is not exist");
    EXPECT_TRUE(fs::is_directory(root.root() + "/g"));

    fs::remove_all(root.root());
    EXPECT_EQ(store.next("g", ""), "");
    EXPECT_TRUE(fs::is_directory(root.root() + "/g"));
}

// Group folders are held open between operations. One replaced under the store (moved away and
// another put in its place, or removed and made again with other content) is not read, written
// or listed any more: every operation meets the folder the group's name leads to.
TEST_F(FileStoreTest, AGroupFolderReplacedUnderTheStoreIsFollowed) {
    const std::string folder = root.root() + "/g";
    struct Case {
        const char* what;
        std::function<void()> replace;
    };
    const Case cases[] = {
        {"moved away, another moved in",
         [&] {
             fs::rename(folder, root.root() + "/old-" + std::to_string(std::rand()));
             fs::create_directory(root.root() + "/new");
             std::ofstream(root.root() + "/new/k") << "theirs";
             std::ofstream(root.root() + "/new/.default") << "k";
             fs::rename(root.root() + "/new", folder);
         }},
        {"removed and made again",
         [&] {
             fs::remove_all(folder);
             fs::create_directory(folder);
             std::ofstream(folder + "/k") << "theirs";
             std::ofstream(folder + "/.default") << "k";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.write("g", "k", "ours");
        store.write("g", "gone", "ours");
        EXPECT_EQ(store.read("g", "k"), "ours");
        c.replace();
        EXPECT_EQ(thrownText([&] { store.read("g", "gone"); }),
                  "Read file error: file " + root.root() + "/g/gone is not exist");
        EXPECT_EQ(store.read("g", "k"), "theirs");
        EXPECT_EQ(store.read("g", "default"), "theirs");
        EXPECT_EQ(enumerate("g"), (std::vector<std::string>{".default", "k"}));
        store.write("g", "new", "value");
        EXPECT_TRUE(fs::is_regular_file(folder + "/new"));
        store.remove("g", "k");
        EXPECT_FALSE(fs::exists(folder + "/k"));
        fs::remove_all(folder);
    }
}

// A client may name any number of groups; the folders held open stay few.
TEST_F(FileStoreTest, ManyGroupsHoldFewDescriptors) {
    const auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    store.write("first", "k", "v");
    const auto before = openDescriptors();
    for (int i = 0; i < 200; ++i)
        store.write("group" + std::to_string(i), "k", std::to_string(i));
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(store.read("group" + std::to_string(i), "k"), std::to_string(i));
    EXPECT_LE(openDescriptors() - before, 20);
}

TEST_F(FileStoreTest, EntriesThatAreNotFiles) {
    store.write("g", "k", "v");
    const std::string folder = root.root() + "/g/";
    fs::create_directory(folder + "sub");
    // A folder is listed as a key but is no value.
    EXPECT_EQ(thrownText([&] { store.read("g", "sub"); }),
              "Read file error: file " + folder + "sub is not a file");
    EXPECT_EQ(thrownText([&] { store.remove("g", "sub"); }), "Remove file error");
    EXPECT_EQ(thrownText([&] { store.write("g", "sub", "v"); }), "Write file error");
    EXPECT_TRUE(fs::is_directory(folder + "sub"));
    EXPECT_EQ(enumerate("g"), (std::vector<std::string>{"k", "sub"}));
    EXPECT_FALSE(hasTemporaryFiles());
}

TEST_F(FileStoreTest, OversizedFilesAreRefusedUnread) {
    store.write("g", "big", "");
    fs::resize_file(root.root() + "/g/big", kMaxValueSize + 1); // sparse: no disk space used
    EXPECT_EQ(thrownText([&] { store.read("g", "big"); }),
              "Read file error: file " + root.root() + "/g/big is too large");
}

// Names that are not one plain name are refused before any path is built: nothing is created,
// read or removed, inside the root or beside it.
TEST_F(FileStoreTest, NamesThatAreNotPlainAreRefused) {
    store.write("g", "k", "v");
    store.write("x", "k", "outside"); // what "../x" would reach
    const std::set<std::string> before = root.tree();
    const std::string badNames[] = {"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3), "../x", "/tmp"};
    for (const std::string& bad : badNames) {
        SCOPED_TRACE("name \"" + bad + "\"");
        EXPECT_EQ(thrownText([&] { store.read(bad, "k"); }), "Invalid group name");
        EXPECT_EQ(thrownText([&] { store.write(bad, "k", "v"); }), "Invalid group name");
        EXPECT_EQ(thrownText([&] { store.remove(bad, "k"); }), "Invalid group name");
        EXPECT_EQ(thrownText([&] { store.next(bad, ""); }), "Invalid group name");
        EXPECT_EQ(thrownText([&] { store.filePath(bad, "k"); }), "Invalid group name");
        EXPECT_EQ(thrownText([&] { store.listFolder(bad); }), "Invalid group name");
        EXPECT_EQ(thrownText([&] { store.read("g", bad); }), "Invalid key name");
        EXPECT_EQ(thrownText([&] { store.write("g", bad, "v"); }), "Invalid key name");
        EXPECT_EQ(thrownText([&] { store.remove("g", bad); }), "Invalid key name");
        EXPECT_EQ(thrownText([&] { store.filePath("g", bad); }), "Invalid key name");
        if (!bad.empty()) {
            EXPECT_EQ(thrownText([&] { store.next("g", bad); }), "Invalid key");
        }
    }
    // The same rule holds for the name that ".default" gives.
    for (const std::string& bad : badNames) {
        SCOPED_TRACE(".default holding \"" + bad + "\"");
        store.write("g", ".default", bad);
        EXPECT_EQ(thrownText([&] { store.read("g", "default"); }), "Invalid default entry name");
        EXPECT_EQ(thrownText([&] { store.write("g", "default", "evil"); }), "Invalid default entry name");
        EXPECT_EQ(thrownText([&] { store.remove("g", "default"); }), "Invalid default entry name");
    }
    store.remove("g", ".default");
    EXPECT_EQ(root.tree(), before);
    EXPECT_EQ(store.read("x", "k"), "outside");
}

// Writers replace the file whole: a reader never meets a mixture or a cut value.
TEST_F(FileStoreTest, ConcurrentWritersAndReadersSeeWholeValues) {
    constexpr std::size_t kLength = 256 * 1024;
    constexpr int kWriters = 4;
    constexpr int kWritesEach = 20;
    store.write("g", "shared", std::string(kLength, 'a'));
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            do {
                const std::string value = store.read("g", "shared");
                ++reads;
                if (value.size() != kLength || value.find_first_not_of(value.front()) != std::string::npos)
                    ++torn;
            } while (writing);
        });
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kWritesEach; ++i)
                store.write("g", "shared", std::string(kLength, static_cast<char>('b' + w)));
        });
    }
    for (auto& writer : writers)
        writer.join();
    writing = false;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(enumerate("g"), std::vector<std::string>{"shared"});
    EXPECT_FALSE(hasTemporaryFiles());
}

// A write that fails part-way (here: the file size limit of the process) keeps the old value.
TEST_F(FileStoreTest, FailedWriteKeepsTheOldValue) {
    store.write("g", "k", "old value");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string error = thrownText([&] { store.write("g", "k", std::string(1 << 20, 'n')); });
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(error, "Write file error");
    EXPECT_EQ(store.read("g", "k"), "old value");
    EXPECT_FALSE(hasTemporaryFiles());
}

TEST_F(FileStoreTest, ValuesAboveTheLimitAreRefusedBeforeWriting) {
    store.write("g", "k", "old");
    EXPECT_NE(thrownText([&] { store.write("g", "k", std::string(kMaxValueSize + 1, 'x')); }),
              "(no failure)");
    EXPECT_EQ(store.read("g", "k"), "old");
}

// A group whose folder cannot be listed is the store's one logged failure: a warning of the
// "storage" logger, without a line end, beside the failure the caller gets.
TEST_F(FileStoreTest, AFolderThatCannotBeListedIsLoggedAsAWarning) {
    struct Line {
        OndrixFramework::Log::Level level;
        std::string name;
        std::string text;
    };
    std::vector<Line> lines;
    OndrixFramework::Log::setCallback(
        [&](OndrixFramework::Log::Level level, std::string_view name, std::string_view text) {
            lines.push_back({level, std::string(name), std::string(text)});
        });
    fs::create_directories(root.base() + "/elsewhere");
    fs::create_symlink(root.base() + "/elsewhere", root.root() + "/linked");
    EXPECT_EQ(thrownText([&] { store.next("linked", ""); }), "Failed to open folder: linked");
    OndrixFramework::Log::setCallback({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, OndrixFramework::Log::Level::Warning);
    EXPECT_EQ(lines[0].name, "storage");
    EXPECT_EQ(lines[0].text, "Failed to open folder: linked");
}

// Links inside the store are never followed below the root: a key that is a link is no value, a
// group that is a link is no group, and nothing outside the root is read, written, listed or
// removed through either.
TEST_F(FileStoreTest, LinksInsideTheStoreLeadNowhere) {
    const std::string outside = root.base() + "/outside";
    fs::create_directories(outside + "/folder");
    std::ofstream(outside + "/secret") << "secret";
    std::ofstream(outside + "/folder/k") << "outside value";
    ASSERT_EQ(::mkfifo((outside + "/pipe").c_str(), 0600), 0);
    store.write("g", "k", "v");
    const std::string folder = root.root() + "/g/";
    const std::set<std::string> outsideBefore = [&] {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(outside))
            paths.insert(entry.path().string());
        return paths;
    }();

    struct KeyLink {
        const char* name;
        std::string target;
    };
    const KeyLink keyLinks[] = {{"toFile", outside + "/secret"},
                                {"toFolder", outside + "/folder"},
                                {"dangling", outside + "/none"},
                                {"toFifo", outside + "/pipe"}};
    for (const KeyLink& link : keyLinks) {
        SCOPED_TRACE(link.name);
        fs::create_symlink(link.target, folder + link.name);
        EXPECT_EQ(thrownText([&] { store.read("g", link.name); }),
                  "Read file error: file " + folder + link.name + " is not a file");
        EXPECT_EQ(enumerate("g"), std::vector<std::string>{"k"});
        store.remove("g", link.name); // the link itself goes
        EXPECT_FALSE(fs::is_symlink(folder + link.name));
        // A write replaces the link by a value of its own.
        fs::create_symlink(link.target, folder + link.name);
        store.write("g", link.name, "new");
        EXPECT_FALSE(fs::is_symlink(folder + link.name));
        EXPECT_EQ(store.read("g", link.name), "new");
        store.remove("g", link.name);
    }
    // ".default" naming a link resolves to it, and gets no further.
    fs::create_symlink(outside + "/secret", folder + "alias");
    store.write("g", ".default", "alias");
    EXPECT_EQ(thrownText([&] { store.read("g", "default"); }),
              "Read file error: file " + folder + "alias is not a file");
    store.remove("g", ".default");
    store.remove("g", "alias");

    fs::create_symlink(outside + "/folder", root.root() + "/linked");
    EXPECT_NE(thrownText([&] { store.read("linked", "k"); }), "(no failure)");
    EXPECT_EQ(thrownText([&] { store.write("linked", "k", "x"); }), "Write file error");
    EXPECT_EQ(thrownText([&] { store.write("linked", "new", "x"); }), "Write file error");
    EXPECT_EQ(thrownText([&] { store.remove("linked", "k"); }), "Remove file error");
    EXPECT_EQ(thrownText([&] { store.next("linked", ""); }), "Failed to open folder: linked");

    std::ifstream secret(outside + "/secret"), value(outside + "/folder/k");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "secret");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(value), {}), "outside value");
    std::set<std::string> outsideAfter;
    for (const auto& entry : fs::recursive_directory_iterator(outside))
        outsideAfter.insert(entry.path().string());
    EXPECT_EQ(outsideAfter, outsideBefore);
    EXPECT_FALSE(hasTemporaryFiles());
}

// A name is one entry of a folder, which the file system takes up to 255 bytes long; a longer
// one is refused as a bad name before any path is built, however long it is.
TEST_F(FileStoreTest, NamesUpToTheFileNameLimit) {
    const std::string longest(kMaxNameBytes, 'n');
    store.write(longest, longest, "v");
    EXPECT_EQ(store.read(longest, longest), "v");
    EXPECT_EQ(store.next(longest, ""), longest);
    const std::set<std::string> before = root.tree();
    for (const std::string& bad : {std::string(kMaxNameBytes + 1, 'n'), std::string(16u << 20, 'n')}) {
        SCOPED_TRACE(bad.size());
        EXPECT_EQ(thrownText([&] { store.write(bad, "k", "v"); }), "Invalid group name");
        EXPECT_EQ(thrownText([&] { store.read(bad, "k"); }), "Invalid group name");
        EXPECT_EQ(thrownText([&] { store.write("g", bad, "v"); }), "Invalid key name");
        EXPECT_EQ(thrownText([&] { store.remove("g", bad); }), "Invalid key name");
    }
    EXPECT_EQ(root.tree(), before);
}

// Temporary files that a crash left behind go whatever their age, one made a moment ago too (a
// store restarted right after a crash); a live writer's file, a folder and any file not of the
// store's naming stay.
TEST_F(FileStoreTest, LeftoverTemporaryFilesGoWhateverTheirAge) {
    store.write("g", "k", "v"); // the root exists
    const auto place = [&](const std::string& name, bool old) {
        const std::string path = root.root() + "/" + name;
        std::ofstream(path) << "left over";
        if (old) {
            const timespec past[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
            ::utimensat(AT_FDCWD, path.c_str(), past, 0);
        }
        return path;
    };
    const std::string prefix = kTemporaryFilePrefix;
    const std::string old = place(prefix + "1-1-1", true);
    const std::string young = place(prefix + "3-3-3", false);
    const std::string live = place(prefix + "2-2-2", false);
    const std::string foreign = place("notes-1-1-1", true);
    const std::string folder = root.root() + "/" + prefix + "4-4-4";
    ASSERT_TRUE(fs::create_directory(folder));
    const int writer = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    EXPECT_EQ(removeLeftoverTemporaryFiles(root.root()), 2u);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(young));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::is_directory(folder));
    ::close(writer);
    EXPECT_EQ(store.read("g", "k"), "v");
}

// A leftover whose writer was still dying when the store made its first clean-up (its lock not
// yet released) goes with the next write, of any group.
TEST_F(FileStoreTest, ALeftoverHeldAtTheCleanUpGoesWithTheNextWrite) {
    store.write("g", "k", "v"); // the root exists
    const std::string leftover = root.root() + "/" + kTemporaryFilePrefix + "9-9-9";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // A writer of another process, cut short by a kill while it holds its file.
        const int fd = ::open(leftover.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::write(fd, "part", 4) == 4 ? 1 : 0;
        if (::write(ready[1], &held, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(held, 1);

    EXPECT_EQ(removeLeftoverTemporaryFiles(root.root()), 0u);
    EXPECT_TRUE(fs::exists(leftover));
    ::kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);

    store.write("other", "k", "v");
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_FALSE(hasTemporaryFiles());
}

// Clean-ups running all the time never take a file from a writer, even one that has made its
// file and not yet locked it: every write succeeds and nothing is left.
TEST_F(FileStoreTest, CleanUpsNeverTakeALiveWritersFile) {
    constexpr int kWriters = 4;
    constexpr int kWritesEach = 100;
    std::atomic<bool> writing{true};
    std::atomic<int> failed{0};
    std::thread sweeper([&] {
        while (writing)
            removeLeftoverTemporaryFiles(root.root());
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            const std::string key = "k" + std::to_string(w);
            for (int i = 0; i < kWritesEach; ++i) {
                try {
                    store.write("g", key, std::to_string(i));
                } catch (const std::exception&) {
                    ++failed;
                }
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    writing = false;
    sweeper.join();
    EXPECT_EQ(failed.load(), 0);
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(store.read("g", "k" + std::to_string(w)), std::to_string(kWritesEach - 1));
    EXPECT_FALSE(hasTemporaryFiles());
}
