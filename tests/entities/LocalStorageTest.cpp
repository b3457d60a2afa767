// LocalStorage over a store in memory: it runs the first-start procedure (tested on its own in
// core/), never lets a failure out of its constructor, and without a storage interface it says so
// once and answers neutrally.
#include "core/LocalStorageTestData.h"
#include "support/FakeStorage.h"
#include "support/QtLogCapture.h"

#include "entities/LocalStorage.h"
#include "records/Base64.h"
#include "records/VuntEnvironment.h"
#include "records/VuntEnvironmentRigid.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace TestSupport;
using OndrixService::LocalStorage;
using Group = FakeStorage::Group;

// Holds the fake store beside the library that hands it out, so a test can set failures before
// LocalStorage starts and inspect the groups after it is gone.
struct Started {
    InterfacedObjectRef<FakeStorage> fake;
    InterfacedObjectRef<FakeLibrary> library;
};

// Gives a fresh, empty store on each call, so calls counted or failures set in one case do not
// reach the next.
Started makeStore() {
    Started s;
    s.fake = makeInterfaced<FakeStorage>();
    s.library = makeInterfaced<FakeLibrary>(s.fake->storage());
    return s;
}

class LocalStorageTest : public ::testing::Test {
protected:
    // The seeded update servers are compared with fixed contents, so host settings inherited from
    // the surrounding environment are cleared before each test.
    void SetUp() override {
        unsetenv("ONDRIX_UPDATE_HOST_PRIMARY");
        unsetenv("ONDRIX_UPDATE_HOST_SECONDARY");
    }
};

TEST_F(LocalStorageTest, FirstStartSeedsTheThreeGroups) {
    Started s = makeStore();
    LocalStorage storage(s.library->library());
    // Looks straight into the fake store, so the seeded entries are checked without going through
    // LocalStorage::read.
    auto& groups = s.fake->groups;
    EXPECT_EQ(groups["environment"], LocalStorageTestData::expectedEnvironmentGroup());
    EXPECT_EQ(groups["placement"], LocalStorageTestData::expectedPlacementGroup());
    EXPECT_EQ(groups["updateServer"], LocalStorageTestData::expectedUpdateServerGroup());
    EXPECT_TRUE(storage.hasStorage());
    EXPECT_EQ(storage.read("updateServer", "default"), "http://update.invalid:2020");
}

// Lets the first start fail at each of its store calls in turn, then starts again on the same
// half-filled store. A clean run is counted first to know how many calls there are to fail.
TEST_F(LocalStorageTest, AStoreFailingPartWayNeverStopsConstruction) {
    // Calls of a complete first start on an empty store.
    Started counted = makeStore();
    { LocalStorage storage(counted.library->library()); }
    const int totalCalls = counted.fake->calls;
    // The full first start leaves 17 entries (5 + 9 + 3), so a count not above that would mean the
    // loop below covers too little of the procedure.
    ASSERT_GT(totalCalls, 17);

    const QStringList groups = {"environment", "placement", "updateServer"};
    // The extra round, k = totalCalls + 1, fails no call and so shows that a complete start logs
    // nothing.
    for (int k = 1; k <= totalCalls + 1; ++k) {
        SCOPED_TRACE(k);
        Started s = makeStore();
        s.fake->failAtCall = k;
        const auto log = captureQtMessages();
        // A pointer lets the construction sit inside the no-throw check while the object stays
        // available afterwards.
        std::unique_ptr<LocalStorage> storage;
        EXPECT_NO_THROW(storage = std::make_unique<LocalStorage>(s.library->library()));
        EXPECT_TRUE(storage->hasStorage());
        // Every call from the k-th on fails: the group at work ends there, and so does each group
        // after it, at its first call; each says so once.
        const QStringList lines = TestSupport::qtLines(log);
        if (k > totalCalls) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join("\n").toStdString();
        } else {
            ASSERT_FALSE(lines.isEmpty());
            ASSERT_LE(lines.size(), groups.size());
            for (int i = 0; i < lines.size(); ++i) {
                // The groups that fail are the last ones in seeding order, so the lines are
                // matched from the end of the list: with two lines, the first belongs to
                // groups[1], placement, and the second to groups[2], updateServer.
                const QString group = groups[groups.size() - lines.size() + i];
                EXPECT_TRUE(lines[i].startsWith("Default storage entries not prepared in group " + group))
                    << lines[i].toStdString();
                EXPECT_TRUE(lines[i].endsWith(": store failure")) << lines[i].toStdString();
            }
        }

        // The next start repairs every default that the failure left missing.
        s.fake->failAtCall = 0;
        LocalStorage again(s.library->library());
        for (const char* group : {"environment", "placement", "updateServer"}) {
            SCOPED_TRACE(group);
            const Group& entries = s.fake->groups[group];
            ASSERT_TRUE(entries.count(".default"));
            // The value of .default is itself the key of an entry in the same group. A default
            // that names a missing entry would pass the check above but leave nothing to load.
            EXPECT_TRUE(entries.count(entries.at(".default")));
        }
    }
}

// Three ways to end up without a storage, each with its own message. The calls made afterwards
// must add no further line and must give empty strings or false.
TEST_F(LocalStorageTest, WithoutAStorageItLogsOnceAndStaysUsable) {
    struct Case {
        const char* name;
        FakeLibrary::Mode mode;
        bool withLibrary;
        const char* logged;
    };
    const Case cases[] = {
        {"library missing", FakeLibrary::Mode::Storage, false,
         "Local storage unavailable: the storage client library cannot be bound"},
        {"createLocalStorage fails", FakeLibrary::Mode::Fail, true,
         "Local storage unavailable: Failed to connect to service"},
        {"service unreachable", FakeLibrary::Mode::Empty, true,
         "Local storage unavailable: the storage service cannot be reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Started s = makeStore();
        // This library wraps the same fake store as s, so the call counter at the end can show
        // that nothing reached the store.
        auto library = makeInterfaced<FakeLibrary>(s.fake->storage(), c.mode);
        const auto log = captureQtMessages();
        // Without a library the constructor gets a null pointer, and the mode in that row plays no
        // part.
        LocalStorage storage(c.withLibrary ? library->library() : nullptr);
        EXPECT_FALSE(storage.hasStorage());
        EXPECT_EQ(storage.read("environment", "Fenrik"), QString());
        EXPECT_EQ(storage.next("environment", ""), QString());
        storage.write("environment", "Fenrik", "x");
        storage.remove("environment", "Fenrik");
        EXPECT_FALSE(storage.exists());
        // The capture spans construction and the five calls after it, so comparing the whole list
        // proves that the message appears once.
        EXPECT_EQ(TestSupport::qtLines(log), QStringList{QString::fromUtf8(c.logged)});
        EXPECT_EQ(s.fake->calls, 0);
    }
}

// The only environment entry is a .default that names a missing entry "x", which makes the start
// empty the group. As the fake keeps keys it was told to remove, a loop that waits for an empty
// group would never end.
TEST_F(LocalStorageTest, EmptyingAGroupEndsWhenTheStoreKeepsItsKeys) {
    Started s = makeStore();
    s.fake->groups["environment"] = {{".default", "x"}};
    s.fake->keepRemovedKeys = true;
    const auto log = captureQtMessages();
    LocalStorage storage(s.library->library());
    // One attempt is enough: finding the same key again after its removal ends the work on this
    // group.
    EXPECT_EQ(s.fake->removes.size(), 1u);
    EXPECT_EQ(s.fake->groups["environment"], (Group{{".default", "x"}}));
    EXPECT_EQ(TestSupport::qtLines(log),
              QStringList{"Default storage entries not prepared in group environment, key .default: the "
                          "store keeps the key after removing it"});
    // The other groups are seeded all the same.
    EXPECT_EQ(s.fake->groups["placement"], LocalStorageTestData::expectedPlacementGroup());
    EXPECT_EQ(s.fake->groups["updateServer"], LocalStorageTestData::expectedUpdateServerGroup());
}

// A default that exists but fails to read must not be treated as a missing one, or the start would
// replace the user's choice.
TEST_F(LocalStorageTest, AnUnreadableDefaultIsLoggedAndKept) {
    Started s = makeStore();
    { LocalStorage seeded(s.library->library()); }
    s.fake->groups["placement"][".default"] = "OculusQuest";
    // Entries here are written as group/key, and reading one of them fails with failureText.
    s.fake->unreadable = {"placement/OculusQuest"};
    s.fake->failureText = "Read file error: file placement/OculusQuest";
    const auto log = captureQtMessages();
    LocalStorage storage(s.library->library());
    EXPECT_EQ(s.fake->groups["placement"][".default"], "OculusQuest");
    EXPECT_EQ(TestSupport::qtLines(log),
              QStringList{"Default storage entries not prepared in group placement, key OculusQuest: the "
                          "default cannot be read and stays as it is: Read file error: file "
                          "placement/OculusQuest"});
}

// An environment that cannot be read, the default or another, no longer keeps the groups after it
// from being seeded: removed update servers come back, so a firmware update has a server again.
TEST_F(LocalStorageTest, AnUnreadableEnvironmentLeavesTheOtherGroupsSeeded) {
    struct Case {
        const char* unreadable;
        const char* logged;
    };
    const Case cases[] = {
        {"mine", "Default storage entries not prepared in group environment, key mine: cannot be read: "
                 "Read file error: Permission denied"},
        {".default", "Default storage entries not prepared in group environment, key .default: the default "
                     "cannot be read and stays as it is: Read file error: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unreadable);
        Started s = makeStore();
        { LocalStorage seeded(s.library->library()); }
        s.fake->groups["environment"]["mine"] = "x";
        // A copy, taken after "mine" is added, so the comparison below shows whether the start
        // changed any environment entry.
        const Group environments = s.fake->groups["environment"];
        // One later group is missing altogether, and the other keeps a .default whose target
        // "update" is gone. Both must come back complete although environment is seeded before
        // them and fails.
        s.fake->groups.erase("placement");
        s.fake->groups["updateServer"] = {{".default", "update"}};
        s.fake->unreadable = {std::string("environment/") + c.unreadable};
        s.fake->failureText = "Read file error: Permission denied";

        const auto log = captureQtMessages();
        LocalStorage storage(s.library->library());
        // Joining the lines checks the text and the count together, since a second message would
        // add a line break and more text.
        EXPECT_EQ(TestSupport::qtLines(log).join('\n').toStdString(), c.logged);
        EXPECT_EQ(s.fake->groups["environment"], environments);
        EXPECT_EQ(s.fake->groups["placement"], LocalStorageTestData::expectedPlacementGroup());
        EXPECT_EQ(s.fake->groups["updateServer"], LocalStorageTestData::expectedUpdateServerGroup());
        EXPECT_EQ(storage.read("updateServer", "default"), "http://update.invalid:2020");
    }
}

} // namespace
