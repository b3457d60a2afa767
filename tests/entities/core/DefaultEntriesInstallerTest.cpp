// The first-start procedure over a store in memory: seeding, repair of the default, migration of
// old rigid records, a store that fails part-way and one that misbehaves.
#include "LocalStorageTestData.h"
#include "support/FakeStorage.h"

#include "entities/core/DefaultEntries.h"
#include "records/Base64.h"
#include "records/VuntEnvironment.h"
#include "records/VuntEnvironmentRigid.h"
#include "records/VuntPlacement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace Ondrix::Records;

namespace {

using namespace TestSupport;
using OndrixService::DefaultEntriesFailure;
using OndrixService::installDefaultEntries;
using Group = FakeStorage::Group;

// Failures as "group/key: text", to compare whole.
std::vector<std::string> described(const std::vector<DefaultEntriesFailure>& failures) {
    // Keeps the order of the failures, so a comparison with the result also checks the order in
    // which the groups were worked on.
    std::vector<std::string> lines;
    for (const DefaultEntriesFailure& f : failures)
        lines.push_back(f.group + "/" + f.key + ": " + f.text);
    return lines;
}

// Clears both host settings before each test, because they change what is seeded into
// updateServer. UpdateHostsAreSettings leaves them set when it ends, and the shell that starts the
// tests may have them too; the expected groups hold for unset ones.
class DefaultEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("ONDRIX_UPDATE_HOST_PRIMARY");
        unsetenv("ONDRIX_UPDATE_HOST_SECONDARY");
    }
};

TEST_F(DefaultEntriesTest, FirstStartSeedsTheThreeGroups) {
    InterfacedObjectRef<FakeStorage> fake = makeInterfaced<FakeStorage>();
    // The procedure takes a plain reference to the interface. The object behind it stays alive
    // through fake, which every test keeps until its checks are done.
    installDefaultEntries(*fake->storage().get());
    auto& groups = fake->groups;
    EXPECT_EQ(groups["environment"], LocalStorageTestData::expectedEnvironmentGroup());
    EXPECT_EQ(groups["placement"], LocalStorageTestData::expectedPlacementGroup());
    EXPECT_EQ(groups["updateServer"], LocalStorageTestData::expectedUpdateServerGroup());
    // A placement of version 0 with six zero floats is 25 zero bytes.
    EXPECT_EQ(groups["placement"]["Identity"], std::string(34, 'A'));
    // Decodes the stored text to check the numbers themselves, which a comparison of Base64 texts
    // would not make readable.
    const auto quest = VuntPlacement::deserialize(Base64::decode(groups["placement"]["OculusQuest"]));
    // Compared exactly and not within a tolerance, since a float written as its bytes must come
    // back as the same float.
    EXPECT_EQ(quest.rotation.x, 0.16580628f);
    EXPECT_EQ(quest.rotation.z, -1.5707964f);
    const auto rift = VuntPlacement::deserialize(Base64::decode(groups["placement"]["OculusRiftUniversal"]));
    EXPECT_EQ(rift.rotation.x, 0.165806f);
    // The two angles differ by about 0.0000003, which a float of this size can still hold. The
    // entries are separate values, so rounding one to match the other would be a change of data.
    EXPECT_NE(rift.rotation.x, quest.rotation.x);

    // Entries in their table order, each group's ".default" last.
    const std::vector<std::string> expectedWrites = {"environment/Fenrik",
                                                     "environment/FenrikExtended",
                                                     "environment/FenrikX2",
                                                     "environment/FenrikX4",
                                                     "environment/.default",
                                                     "placement/Identity",
                                                     "placement/OculusRiftUniversal",
                                                     "placement/OculusGoUniversal",
                                                     "placement/ViveProUniversal",
                                                     "placement/PicoGoblin2",
                                                     "placement/PicoGoblin2Universal",
                                                     "placement/OculusRiftS",
                                                     "placement/OculusQuest",
                                                     "placement/.default",
                                                     "updateServer/update",
                                                     "updateServer/update1",
                                                     "updateServer/.default"};
    // The order matters for a start that breaks off: with ".default" written last, a half-filled
    // group has no default yet, and the next start sees that and sets one. The list has 17 writes,
    // 5 for environment, 9 for placement and 3 for updateServer.
    EXPECT_EQ(fake->writes, expectedWrites);
}

TEST_F(DefaultEntriesTest, UpdateHostsAreSettings) {
    struct Case {
        const char* primary;
        const char* secondary;
        const char* update;
        const char* update1;
    };
    // Each row gives the two settings and the two URLs they must produce. In the last row "host:"
    // has nothing after its colon and "80a" is not a number, so both count as hosts without a port
    // and get ":2020" appended, even though the first then has two colons.
    const Case cases[] = {
        {"primary.example.test", "10.0.0.7", "http://primary.example.test:2020", "http://10.0.0.7:2020"},
        // A setting with its own port keeps it.
        {"127.0.0.1:40123", "update1.example.test:8080", "http://127.0.0.1:40123",
         "http://update1.example.test:8080"},
        // Only a port number after a single colon is a port.
        {"host:", "host:80a", "http://host::2020", "http://host:80a:2020"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.primary);
        // The last argument makes setenv overwrite; with 0 the later rows would run with the hosts
        // of the first one.
        setenv("ONDRIX_UPDATE_HOST_PRIMARY", c.primary, 1);
        setenv("ONDRIX_UPDATE_HOST_SECONDARY", c.secondary, 1);
        // Needs a new store for each row, since entries that exist already are not seeded over and
        // the second row would find those of the first.
        InterfacedObjectRef<FakeStorage> fake = makeInterfaced<FakeStorage>();
        installDefaultEntries(*fake->storage().get());
        EXPECT_EQ(fake->groups["updateServer"]["update"], c.update);
        EXPECT_EQ(fake->groups["updateServer"]["update1"], c.update1);
    }
}

TEST_F(DefaultEntriesTest, SecondStartRewritesNothing) {
    InterfacedObjectRef<FakeStorage> fake = makeInterfaced<FakeStorage>();
    installDefaultEntries(*fake->storage().get());
    // A copy and not a reference, so that it still shows the state before the second run. The two
    // logs are emptied next, which leaves them with the calls of that run alone.
    const auto seeded = fake->groups;
    fake->writes.clear();
    fake->removes.clear();
    installDefaultEntries(*fake->storage().get());
    EXPECT_EQ(fake->groups, seeded);
    // Equal groups would not reveal an entry rewritten with the same text, so the log of writes is
    // checked as well.
    EXPECT_TRUE(fake->writes.empty());
    EXPECT_TRUE(fake->removes.empty());
}

// The content of one group before and after a single run of the procedure.
struct RepairCase {
    const char* name;
    Group before;
    Group after;
};

// A default is valid when it names another entry that exists in its group. Otherwise the first key
// other than ".default" takes its place, in the order of the listing and not of insertion: with
// "zeta" and "alpha" it is "alpha". A group with no entry besides ".default" is emptied and seeded
// like an empty one.
TEST_F(DefaultEntriesTest, RepairsTheDefault) {
    // The URLs seeded while the two host settings are unset, as SetUp leaves them.
    const std::string url = "http://update.invalid:2020";
    const std::string url1 = "http://update1.invalid:2020";
    const RepairCase cases[] = {
        {"only .default: emptied and seeded again",
         {{".default", "gone"}},
         {{"update", url}, {"update1", url1}, {".default", "update"}}},
        {"entries without .default: the first key becomes the default",
         {{"zeta", "z"}, {"alpha", "a"}},
         {{"zeta", "z"}, {"alpha", "a"}, {".default", "alpha"}}},
        {".default naming itself",
         {{"b", "1"}, {"c", "2"}, {".default", ".default"}},
         {{"b", "1"}, {"c", "2"}, {".default", "b"}}},
        {".default naming a missing entry",
         {{"b", "1"}, {".default", "missing"}},
         {{"b", "1"}, {".default", "b"}}},
        {"empty .default", {{"b", "1"}, {".default", ""}}, {{"b", "1"}, {".default", "b"}}},
        {"valid .default: untouched",
         {{"b", "1"}, {"c", "2"}, {".default", "c"}},
         {{"b", "1"}, {"c", "2"}, {".default", "c"}}},
        {"the user's entries are never seeded over",
         {{"mine", "http://mine:1"}},
         {{"mine", "http://mine:1"}, {".default", "mine"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows run on both groups, since the rule for the default does not depend on what the
        // entries contain; "z" and "1" are neither placements nor URLs.
        for (const char* group : {"placement", "updateServer"}) {
            SCOPED_TRACE(group);
            InterfacedObjectRef<FakeStorage> fake = makeInterfaced<FakeStorage>();
            fake->groups[group] = c.before;
            installDefaultEntries(*fake->storage().get());
            Group expected = c.after;
            // The row with a lone ".default" ends in seeding, and its after value lists the update
            // servers. Placement gets its own entries instead. The row with "mine" also has one
            // entry, but it is no ".default", so it keeps its after value.
            if (std::string(group) == "placement" && c.before.size() == 1 && c.before.count(".default"))
                expected = LocalStorageTestData::expectedPlacementGroup();
            EXPECT_EQ(fake->groups[group], expected);
        }
    }
}

// A read that fails is no proof of a broken default: the user's choice stays, the failure is
// answered for the log, and a later start with the store readable again keeps it too.
TEST_F(DefaultEntriesTest, AnUnreadableDefaultIsLeftForTheNextStart) {
    struct Case {
        const char* group;
        const char* chosen;        // the user's default, not the group's first entry
        // Checking a default takes two reads, the key ".default" and then the entry it names. Each
        // group is tried with either of them failing.
        bool defaultKeyUnreadable; // else the entry it names is
    };
    const Case cases[] = {
        {"environment", "FenrikX4", true},  {"environment", "FenrikX4", false},
        {"placement", "OculusQuest", true}, {"placement", "OculusQuest", false},
        {"updateServer", "update1", true},  {"updateServer", "update1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + (c.defaultKeyUnreadable ? ", .default" : ", its entry"));
        InterfacedObjectRef<FakeStorage> fake = makeInterfaced<FakeStorage>();
        installDefaultEntries(*fake->storage().get());
        // Set directly in the map, before the copy below is taken. The choice differs from the
        // entry a repair would pick, so a default wrongly replaced would show in the comparison.
        fake->groups[c.group][".default"] = c.chosen;
        const auto before = fake->groups;
        fake->writes.clear();
        fake->removes.clear();
        fake->failureText = "Read file error: file " + std::string(c.group) + "/x";
        // For example "placement/.default" in one row and "placement/OculusQuest" in the next.
        const std::string key = c.defaultKeyUnreadable ? ".default" : c.chosen;
        fake->unreadable = {std::string(c.group) + "/" + key};

        // Exactly one failure is expected, which also shows that the other two groups went through
        // without one. Its text is a fixed explanation followed by the store's own text.
        EXPECT_EQ(described(installDefaultEntries(*fake->storage().get())),
                  std::vector<std::string>{
                      std::string(c.group) + "/" + key +
                      ": the default cannot be read and stays as it is: " + fake->failureText});
        EXPECT_EQ(fake->groups, before);
        EXPECT_TRUE(fake->writes.empty());
        EXPECT_TRUE(fake->removes.empty());

        fake->unreadable.clear();
        // With the store readable again the default proves valid, so this run has nothing to
        // report or change.
        EXPECT_TRUE(installDefaultEntries(*fake->storage().get()).empty());
        EXPECT_EQ(fake->groups, before);
    }
}

// Builds an environment entry as it is stored: the record's bytes inside a container that names
// their kind, the whole encoded as Base64 text.
std::string containerText(const std::string& kind, const Serialization::Bytes& data) {
    VuntEnvironment container;
    container.kind = kind;
    container.data = data;
    return Base64::encode(container.serialize());
}

// Puts one byte in front of a copy of the data. With 0 it turns an unversioned record into one of
// version 0; one row below uses it with 6 to put the length before the name "yellow".
Serialization::Bytes prefixed(uint8_t first, Serialization::Bytes rest) {
    rest.insert(rest.begin(), first);
    return rest;
}

TEST_F(DefaultEntriesTest, MigratesOnlyCompleteUnversionedRigidRecords) {
    // "yellow", 2 by 3, one bar at (1, 2) with properties 1.
    const Serialization::Bytes unversioned = {6, 'y', 'e', 'l', 'l', 'o', 'w', 2, 3, 1, 1, 2, 1};
    // Its first byte, 1, is the length of the name but could just as well be a version number. The
    // record cannot be told apart from a versioned one and so must stay as it is.
    const Serialization::Bytes shortName = {1, 'a', 2, 3, 0};
    // Serialized by the record class itself, so this row uses the bytes that class really writes
    // instead of a copy made by hand.
    VuntEnvironmentRigid v1;
    v1.schemeName = "yellow";
    v1.size = {2, 3};

    struct MigrationCase {
        const char* name;
        std::string stored;
        std::string expected;
    };
    // Conversion needs the kind "Rigid" exactly and data that reads as one whole unversioned
    // record, with no byte missing or left over. The first row has it: 13 bytes starting with 6
    // become 14 starting with 0, 6. Every other row must come out as it went in, including the two
    // whose text cannot be decoded to a container.
    const MigrationCase cases[] = {
        {"unversioned rigid record gets version 0", containerText("Rigid", unversioned),
         containerText("Rigid", prefixed(0, unversioned))},
        {"version 0 untouched", containerText("Rigid", prefixed(0, unversioned)),
         containerText("Rigid", prefixed(0, unversioned))},
        {"version 1 untouched", containerText("Rigid", v1.serialize()),
         containerText("Rigid", v1.serialize())},
        {"one-letter scheme name not recognised", containerText("Rigid", shortName),
         containerText("Rigid", shortName)},
        {"other kind untouched", containerText("Flexible", unversioned),
         containerText("Flexible", unversioned)},
        {"kind compared exactly", containerText("rigid", unversioned), containerText("rigid", unversioned)},
        {"empty data untouched", containerText("Rigid", {}), containerText("Rigid", {})},
        {"trailing bytes: a newer layout, untouched",
         containerText("Rigid", prefixed(6, {'y', 'e', 'l', 'l', 'o', 'w', 2, 3, 0, 9, 9})),
         containerText("Rigid", prefixed(6, {'y', 'e', 'l', 'l', 'o', 'w', 2, 3, 0, 9, 9}))},
        {"truncated record untouched", containerText("Rigid", {6, 'y', 'e', 'l'}),
         containerText("Rigid", {6, 'y', 'e', 'l'})},
        {"not Base64url: skipped", "@@not base64@@", "@@not base64@@"},
        {"not a container: skipped", Base64::encode({7, 1, 2}), Base64::encode({7, 1, 2})},
    };
    InterfacedObjectRef<FakeStorage> fake = makeInterfaced<FakeStorage>();
    Group& environments = fake->groups["environment"];
    // Numbering from 10 gives the 11 rows the keys e10 to e20, all with two digits, so the sorted
    // order of the keys is the order of the table.
    for (size_t i = 0; i < std::size(cases); ++i)
        environments["e" + std::to_string(10 + i)] = cases[i].stored;
    // A valid default is a condition for the migration to run at all; without this line the
    // procedure would set a default and leave the first record unconverted.
    environments[".default"] = "e10";
    // The other two groups are in order, and their entries are never converted.
    fake->groups["placement"] = {{"p", containerText("Rigid", unversioned)}, {".default", "p"}};
    fake->groups["updateServer"] = {{"u", containerText("Rigid", unversioned)}, {".default", "u"}};
    // Copied before the run, as both groups hold a record that would be converted if it stood in
    // environment.
    const auto others = fake->groups;

    installDefaultEntries(*fake->storage().get());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(environments["e" + std::to_string(10 + i)], cases[i].expected);
    }
    // One write for eleven entries: records that need no conversion are not written back with the
    // same text, and the valid default is not written again.
    EXPECT_EQ(fake->writes, std::vector<std::string>{"environment/e10"});
    EXPECT_EQ(fake->groups["placement"], others.at("placement"));
    EXPECT_EQ(fake->groups["updateServer"], others.at("updateServer"));
}

// A run that has to set the default does no migration. The first call here adds ".default" and
// leaves the old record, and the second finds the default valid and converts it, so an old store
// may need two starts.
TEST_F(DefaultEntriesTest, MigrationWaitsForAStartWithAValidDefault) {
    const Serialization::Bytes unversioned = {6, 'y', 'e', 'l', 'l', 'o', 'w', 1, 1, 0};
    InterfacedObjectRef<FakeStorage> fake = makeInterfaced<FakeStorage>();
    fake->groups["environment"] = {{"old", containerText("Rigid", unversioned)}};
    installDefaultEntries(*fake->storage().get());
    EXPECT_EQ(fake->groups["environment"]["old"], containerText("Rigid", unversioned));
    EXPECT_EQ(fake->groups["environment"][".default"], "old");
    installDefaultEntries(*fake->storage().get());
    EXPECT_EQ(fake->groups["environment"]["old"], containerText("Rigid", prefixed(0, unversioned)));
}

// A store that fails from some call on (the service went away): the group at work and each
// group after it end at their first call, each answered once; the next start repairs them all.
TEST_F(DefaultEntriesTest, AFailurePartWayEndsEachGroupLeftAndTheNextStartRepairs) {
    // Calls of a complete first start on an empty store.
    InterfacedObjectRef<FakeStorage> counted = makeInterfaced<FakeStorage>();
    EXPECT_TRUE(installDefaultEntries(*counted->storage().get()).empty());
    const int totalCalls = counted->calls;
    // The 17 writes of a full seeding are not all the calls, as the store is also queried. The
    // check also makes sure that the loop below has call positions to try.
    ASSERT_GT(totalCalls, 17);

    // In the order the procedure works through them, which the index calculation below relies on.
    const std::vector<std::string> groups = {"environment", "placement", "updateServer"};
    // Breaks the first start at every possible call, from the first to the last, each time on an
    // empty store.
    for (int k = 1; k <= totalCalls; ++k) {
        SCOPED_TRACE(k);
        InterfacedObjectRef<FakeStorage> fake = makeInterfaced<FakeStorage>();
        fake->failAtCall = k;
        const auto failures = installDefaultEntries(*fake->storage().get());
        ASSERT_FALSE(failures.empty());
        ASSERT_LE(failures.size(), groups.size());
        // The groups that fail are always the last ones, because the store stays broken from call
        // k on. With two failures the index is 3 - 2 = 1, so placement and updateServer must be
        // named, in that order.
        const size_t firstFailing = groups.size() - failures.size();
        for (size_t i = 0; i < failures.size(); ++i) {
            EXPECT_EQ(failures[i].group, groups[firstFailing + i]);
            EXPECT_NE(failures[i].text.find(fake->failureText), std::string::npos) << failures[i].text;
        }
        // One call more for each group after the one that failed first.
        EXPECT_EQ(fake->calls, k + int(failures.size()) - 1);

        // Zero turns the failure off; the groups keep what the broken run managed to write.
        fake->failAtCall = 0;
        EXPECT_TRUE(installDefaultEntries(*fake->storage().get()).empty());
        for (const char* group : {"environment", "placement", "updateServer"}) {
            SCOPED_TRACE(group);
            // Checks no more than a default that names an existing entry. A group that broke off
            // half-way is not filled up later, because seeding is for groups without entries: an
            // updateServer left with "update" alone keeps just that and gets it as the default.
            const Group& entries = fake->groups[group];
            ASSERT_TRUE(entries.count(".default"));
            EXPECT_TRUE(entries.count(entries.at(".default")));
        }
    }
}

// An entry that cannot be read (no permission for it, say) ends the work on its own group only:
// the other groups are still seeded and repaired, and the failure names the group and the key.
// An unreadable default stays untouched; the migration passes over an unreadable environment.
TEST_F(DefaultEntriesTest, AnUnreadableEntryEndsOnlyItsOwnGroup) {
    using Store = std::map<std::string, Group>;
    const Serialization::Bytes unversioned = {6, 'y', 'e', 'l', 'l', 'o', 'w', 1, 1, 0};
    const std::string old = containerText("Rigid", unversioned);
    const std::string converted = containerText("Rigid", prefixed(0, unversioned));
    Group environments = LocalStorageTestData::expectedEnvironmentGroup();
    // Sorts before "old", so the migration meets the unreadable entry first and has to go on past
    // it to reach the record it can convert.
    environments["mine"] = "x";
    environments["old"] = old;
    // Expected when the default itself can be read. If the default is unreadable, the group ends
    // before the migration and "old" stays unconverted, which is why two rows expect environments
    // unchanged.
    Group migrated = environments;
    migrated["old"] = converted;
    Group chosenPlacement = LocalStorageTestData::expectedPlacementGroup();
    // Not the first entry of the group, so a repair that replaced it would be noticed.
    chosenPlacement[".default"] = "OculusQuest";
    const Group seededPlacements = LocalStorageTestData::expectedPlacementGroup();
    const Group seededServers = LocalStorageTestData::expectedUpdateServerGroup();
    const std::string failure = "Read file error: Permission denied";

    struct Case {
        const char* name;
        // Groups left out here start empty and are therefore seeded; after has to list all three,
        // since the checks look each of them up with at().
        Store before;
        std::string unreadable; // "group/key"
        Store after;
        std::vector<std::string> failures; // "group/key: text", the store's text appended
    };
    // The environment rows also give updateServer a default that names nothing, and leave
    // placement empty. This shows that a failure in the first group stops neither a repair nor a
    // seeding in the later ones. In the last row the unreadable entry is not the default and no
    // step needs it, so no failure is reported.
    const Case cases[] = {
        {"environment, an entry other than the default",
         {{"environment", environments}, {"updateServer", {{".default", "gone"}}}},
         "environment/mine",
         {{"environment", migrated}, {"placement", seededPlacements}, {"updateServer", seededServers}},
         {"environment/mine: cannot be read: "}},
        {"environment, the default key",
         {{"environment", environments}, {"updateServer", {{".default", "gone"}}}},
         "environment/.default",
         {{"environment", environments}, {"placement", seededPlacements}, {"updateServer", seededServers}},
         {"environment/.default: the default cannot be read and stays as it is: "}},
        {"environment, the entry the default names",
         {{"environment", environments}, {"updateServer", {{".default", "gone"}}}},
         "environment/Fenrik",
         {{"environment", environments}, {"placement", seededPlacements}, {"updateServer", seededServers}},
         {"environment/Fenrik: the default cannot be read and stays as it is: "}},
        {"placement, the entry the default names",
         {{"placement", chosenPlacement}},
         "placement/OculusQuest",
         {{"environment", LocalStorageTestData::expectedEnvironmentGroup()},
          {"placement", chosenPlacement},
          {"updateServer", seededServers}},
         {"placement/OculusQuest: the default cannot be read and stays as it is: "}},
        {"update servers, an entry the procedure never reads",
         {{"updateServer", {{"update", "http://a:1"}, {"update1", "http://b:1"}}}},
         "updateServer/update1",
         {{"environment", LocalStorageTestData::expectedEnvironmentGroup()},
          {"placement", seededPlacements},
          {"updateServer", {{"update", "http://a:1"}, {"update1", "http://b:1"}, {".default", "update"}}}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterfacedObjectRef<FakeStorage> fake = makeInterfaced<FakeStorage>();
        for (const auto& [group, entries] : c.before)
            fake->groups[group] = entries;
        fake->unreadable = {c.unreadable};
        fake->failureText = failure;
        std::vector<std::string> expected;
        for (const std::string& line : c.failures)
            expected.push_back(line + failure);

        // The comparison covers the number of failures too, so a group that reported the same key
        // twice would fail the test.
        EXPECT_EQ(described(installDefaultEntries(*fake->storage().get())), expected);
        for (const char* group : {"environment", "placement", "updateServer"}) {
            SCOPED_TRACE(group);
            EXPECT_EQ(fake->groups[group], c.after.at(group));
        }
    }
}

// Emptying a group relies on removed keys being gone from the listing. With a store that accepts
// the removal but keeps the key, removing until nothing is left would never end, so the group is
// given up with a failure.
TEST_F(DefaultEntriesTest, AStoreThatKeepsRemovedKeysEndsTheGroup) {
    InterfacedObjectRef<FakeStorage> fake = makeInterfaced<FakeStorage>();
    fake->groups["environment"] = {{".default", "x"}};
    fake->keepRemovedKeys = true;
    EXPECT_EQ(described(installDefaultEntries(*fake->storage().get())),
              std::vector<std::string>{"environment/.default: the store keeps the key after removing it"});
    // One removal and no second try for the same key.
    EXPECT_EQ(fake->removes, std::vector<std::string>{"environment/.default"});
    // Nothing was seeded beside the key that stayed, so the next start finds the group as this one
    // did.
    EXPECT_EQ(fake->groups["environment"], (Group{{".default", "x"}}));
    // The groups after it are seeded all the same.
    EXPECT_EQ(fake->groups["placement"], LocalStorageTestData::expectedPlacementGroup());
    EXPECT_EQ(fake->groups["updateServer"], LocalStorageTestData::expectedUpdateServerGroup());
}

} // namespace
