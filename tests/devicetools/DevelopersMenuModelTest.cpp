// The developers page's choice of update server over a store in memory: what setStorage lists
// and selects from the group "updateServer", with its signals; which choices write ".default";
// what store failures leave.
#include "DeviceToolsTestSupport.h"
#include "support/FakeStorage.h"

#include "devicetools/DevelopersMenuModel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using DeviceToolsTest::SignalLog;
using OndrixService::DevelopersMenuModel;
using OndrixService::Storage;
using TestSupport::FakeStorage;
using TestSupport::Op;
using namespace Ondrix::InterfaceContract;
using Strings = std::vector<std::string>;

// The order counts: setStorage is expected to emit the three signals in this sequence, each once.
const Strings kAllSignals = {"storage", "list", "selected"};

Strings names(const DevelopersMenuModel& model) {
    Strings listed;
    for (const QVariant& name : model.updateServersList())
        listed.push_back(name.toString().toStdString());
    return listed;
}

// Each test starts with a new store, a model without storage and a log already connected, so
// signals from the first setStorage are recorded too. Tests interested only in later ones call
// seen.take() first, which empties the log.
class DevelopersMenuModelTest : public ::testing::Test {
protected:
    DevelopersMenuModelTest() {
        seen.watch(&model, &DevelopersMenuModel::storageChanged, "storage");
        seen.watch(&model, &DevelopersMenuModel::updateServersListChanged, "list");
        seen.watch(&model, &DevelopersMenuModel::selectedUpdateServerIdChanged, "selected");
    }

    // Replaces the whole group before the storage is set, because the model reads the store during
    // setStorage.
    void load(const FakeStorage::Group& group) {
        fake->groups["updateServer"] = group;
        model.setStorage(&storage);
    }

    // Asks the store and not the model, as the two differ after a refused write.
    std::string chosen() { return fake->groups["updateServer"][".default"]; }

    // The order of these members matters: the storage is built on the fake, the model points to
    // the storage, and the log listens to the model. Destruction runs backwards, so each goes
    // before what it uses.
    InterfacedObjectRef<FakeStorage> fake = makeInterfaced<FakeStorage>();
    Storage storage{nullptr, fake->storage()};
    DevelopersMenuModel model;
    SignalLog seen;
};

TEST_F(DevelopersMenuModelTest, SettingTheStorageListsTheEntriesAndSelectsTheDefault) {
    struct Case {
        const char* name;
        FakeStorage::Group group;
        std::set<Op> failing;
        Strings listed;
        int selected;
    };
    // The selected index counts positions in the list without ".default": with .local, a and b
    // listed, the default "b" is 2. It is -1 in a new model and stays so when no default is found
    // or can be read.
    const Case cases[] = {
        {"the default names the second entry",
         {{".default", "update1"}, {"update", "http://a:2020"}, {"update1", "http://b:2020"}},
         {},
         {"update", "update1"},
         1},
        // Only ".default" is left out: other keys that begin with a dot are entries, in the store's order.
        {"dotted keys are entries",
         {{".default", "b"}, {".local", "x"}, {"a", "y"}, {"b", "z"}},
         {},
         {".local", "a", "b"},
         2},
        {"only the default entry", {{".default", "update"}}, {}, {}, -1},
        {"the default names no listed entry", {{".default", "gone"}, {"update", "x"}}, {}, {"update"}, -1},
        {"no default entry", {{"update", "x"}}, {}, {"update"}, -1},
        {"the store cannot list", {{".default", "update"}, {"update", "x"}}, {Op::Next}, {}, -1},
        {"the store cannot read the default",
         {{".default", "update"}, {"update", "x"}},
         {Op::Read},
         {"update"},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->failing = c.failing;
        // A new model for each case, since an index selected in one case would survive into a case
        // that finds no default. It needs its own log, as "seen" listens to the model of the
        // fixture.
        DevelopersMenuModel fresh;
        SignalLog log;
        log.watch(&fresh, &DevelopersMenuModel::storageChanged, "storage");
        log.watch(&fresh, &DevelopersMenuModel::updateServersListChanged, "list");
        log.watch(&fresh, &DevelopersMenuModel::selectedUpdateServerIdChanged, "selected");
        fake->groups["updateServer"] = c.group;
        fresh.setStorage(&storage);
        EXPECT_EQ(fresh.storage(), &storage);
        EXPECT_EQ(names(fresh), c.listed);
        EXPECT_EQ(fresh.selectedUpdateServerId(), c.selected);
        // The signals come in full even when the store fails or nothing could be selected, so a
        // listener may not take "selected" as proof of a valid index.
        EXPECT_EQ(log.take(), kAllSignals);
        EXPECT_TRUE(fake->writes.empty()) << "reading the choice writes nothing";
    }
}

// Only a default found in the new list moves the index. Here 1 stays although the new list has a
// single entry, so a reader of the index must check it against the list.
TEST_F(DevelopersMenuModelTest, AnIndexKeepsItsValueWhenTheNextStorageNamesNoListedEntry) {
    load({{".default", "update1"}, {"update", "x"}, {"update1", "y"}});
    ASSERT_EQ(model.selectedUpdateServerId(), 1);
    // Another store whose default names nothing listed: the list is new, the index the old one.
    auto other = makeInterfaced<FakeStorage>();
    other->groups["updateServer"] = {{".default", "elsewhere"}, {"mirror", "z"}};
    Storage otherStorage(nullptr, other->storage());
    seen.take();
    model.setStorage(&otherStorage);
    EXPECT_EQ(names(model), Strings{"mirror"});
    EXPECT_EQ(model.selectedUpdateServerId(), 1);
    EXPECT_EQ(seen.take(), kAllSignals);
}

TEST_F(DevelopersMenuModelTest, NoStorageEmptiesTheListAndStillSignals) {
    load({{".default", "update"}, {"update", "x"}});
    seen.take();
    model.setStorage(nullptr);
    EXPECT_EQ(model.storage(), nullptr);
    EXPECT_TRUE(model.updateServersList().isEmpty());
    EXPECT_EQ(seen.take(), kAllSignals);
    // Nothing to choose from, nothing written.
    model.setSelectedUpdateServerId(0);
    // The index was 0 already, from the "update" default. That the choice was ignored shows in the
    // missing signal on the next line.
    EXPECT_EQ(model.selectedUpdateServerId(), 0);
    EXPECT_TRUE(seen.take().empty());
}

TEST_F(DevelopersMenuModelTest, ChoosingAnEntryWritesItsNameAsTheDefault) {
    load({{".default", "update"}, {"update", "x"}, {"update1", "y"}});
    seen.take();
    struct Step {
        int index;
        int selected;
        std::string stored;
        Strings signalled;
        size_t writes;
    };
    // The steps build on each other, and the write counts are totals since the start. Choosing 1
    // twice gives two writes, the refused -1 and 2 leave the total at 2, and choosing 0 makes it
    // 3.
    const Step steps[] = {
        {1, 1, "update1", {"selected"}, 1},
        // The same index again is written again.
        {1, 1, "update1", {"selected"}, 2},
        // Outside the list: ignored.
        {-1, 1, "update1", {}, 2},
        {2, 1, "update1", {}, 2},
        {0, 0, "update", {"selected"}, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.index);
        model.setSelectedUpdateServerId(step.index);
        EXPECT_EQ(model.selectedUpdateServerId(), step.selected);
        EXPECT_EQ(chosen(), step.stored);
        EXPECT_EQ(seen.take(), step.signalled);
        EXPECT_EQ(fake->writes.size(), step.writes);
    }
}

// The model moves its index and signals even if the write fails, so the page and the store
// disagree until the storage is set again: the model shows 1 while ".default" still names
// "update", which is entry 0.
TEST_F(DevelopersMenuModelTest, AChoiceTheStoreRefusesIsShownButNotKept) {
    load({{".default", "update"}, {"update", "x"}, {"update1", "y"}});
    seen.take();
    // Set only after load, and limited to writing, so the entries and the default were read
    // normally.
    fake->failing = {Op::Write};
    model.setSelectedUpdateServerId(1);
    EXPECT_EQ(model.selectedUpdateServerId(), 1);
    EXPECT_EQ(seen.take(), Strings{"selected"});
    EXPECT_EQ(chosen(), "update");
    // The storage set again, or a page made again, shows what the store kept.
    fake->failing.clear();
    model.setStorage(&storage);
    EXPECT_EQ(model.selectedUpdateServerId(), 0);
    EXPECT_EQ(seen.take(), kAllSignals);
    // A second model shares nothing with the first but the store, so its 0 proves what was kept
    // there.
    DevelopersMenuModel again;
    again.setStorage(&storage);
    EXPECT_EQ(again.selectedUpdateServerId(), 0);
}

// Setting the storage it holds is how entries added to the store elsewhere appear.
TEST_F(DevelopersMenuModelTest, TheStorageHeldSetAgainReadsTheStoreAgain) {
    load({{".default", "update"}, {"update", "x"}});
    seen.take();
    struct Step {
        const char* name;
        FakeStorage::Group group;
        Strings listed;
        int selected;
    };
    // Each step starts from the index the one before left. The second selects "zeta" at 1, the
    // third finds no "gone" in its list and keeps that 1, and the fourth finds "update" and
    // returns to 0.
    const Step steps[] = {
        {"nothing changed", {{".default", "update"}, {"update", "x"}}, {"update"}, 0},
        {"an entry added and chosen elsewhere",
         {{".default", "zeta"}, {"update", "x"}, {"zeta", "y"}},
         {"update", "zeta"},
         1},
        {"the default names no entry: the index stays",
         {{".default", "gone"}, {"a", "1"}, {"b", "2"}},
         {"a", "b"},
         1},
        {"an entry removed", {{".default", "update"}, {"update", "x"}}, {"update"}, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        fake->groups["updateServer"] = step.group;
        // The pointer is the one the model already holds. An early return for an unchanged storage
        // in setStorage would break this refresh.
        model.setStorage(&storage);
        EXPECT_EQ(model.storage(), &storage);
        EXPECT_EQ(names(model), step.listed);
        EXPECT_EQ(model.selectedUpdateServerId(), step.selected);
        EXPECT_EQ(seen.take(), kAllSignals);
    }
    EXPECT_TRUE(fake->writes.empty()) << "reading the choice writes nothing";
}

// The lists are compared by content: an equal list stays silent, while a changed entry at the same
// length and a shorter list each signal once. Replacing the list never touches the store.
TEST_F(DevelopersMenuModelTest, WritingTheListSignalsOnlyAChange) {
    load({{".default", "update"}, {"update", "x"}, {"update1", "y"}});
    seen.take();
    model.setUpdateServersList({QStringLiteral("update"), QStringLiteral("update1")});
    EXPECT_TRUE(seen.take().empty());
    model.setUpdateServersList({QStringLiteral("update"), QStringLiteral("other")});
    EXPECT_EQ(seen.take(), Strings{"list"});
    model.setUpdateServersList({QStringLiteral("update")});
    EXPECT_EQ(seen.take(), Strings{"list"});
    EXPECT_TRUE(fake->writes.empty());
}

} // namespace
