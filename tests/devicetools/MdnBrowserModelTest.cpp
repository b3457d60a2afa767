// The device network browser over a scripted network: the tree it builds from flat node lists,
// when a poll fetches and rebuilds, how the selection resolves, and what failures leave behind.
#include "DeviceToolsTestSupport.h"
#include "support/QtLogCapture.h"

#include "devicetools/MdnBrowserModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace DeviceToolsTest;
using OndrixService::MdnBrowserModel;
using OndrixService::MdnTreeNode;
using TestSupport::captureQtMessages;
using TestSupport::qtLines;
using Strings = std::vector<std::string>;

// A node with this status can stand in the tree but is not usable: the selection resolves it to
// handle 0.
const DN::NodeStatus kBusy = DN::NodeStatus::TaskRunning;

// Deletes what deleteLater() left, as the event loop does.
void runDeferredDeletes() {
    // The null receiver delivers the pending deletions of all objects of this thread. No event
    // loop runs in these tests, so without this call the nodes given to deleteLater() would stay
    // alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A model over the fakes with its network made and its first tree built.
struct Browser {
    // The order matters: the nodes are scripted first, then the network is made, because a refresh
    // without a network does nothing. The full refresh then builds the tree at update id 1, the
    // fake's default, which the tests take as the last id the model saw.
    explicit Browser(std::vector<FakeNode> nodes) {
        fakes.network->nodes = std::move(nodes);
        model.reloadNetwork();
        model.refreshDevicesTree(true);
        // Drops the calls of this first build, so that a test counts only what it causes itself.
        fakes.network->calls.clear();
    }

    // Must stay above the model: members are made in this order, and the model's initializer calls
    // libraries() on the fakes. The model is also destroyed first, while the fakes still exist.
    FakeLibraries fakes;
    MdnBrowserModel model{fakes.libraries()};
};

// One network and the tree expected from it, written as describe() writes it:
// name/uniqueNodeId@handle:level, with the children in braces.
struct TreeCase {
    const char* name;
    std::vector<FakeNode> nodes;
    std::set<DN::NodeHandle> identityFails;
    std::set<DN::NodeHandle> parentFails;
    const char* tree;
    const char* logged; // a line that the build logs, or null
};

TEST(MdnBrowserModel, TreeFromFlatNodeLists) {
    // Listed with the leaf first: 5 hangs below 2, which hangs below 1, so a build that takes
    // parents as they come would miss it. Nodes 2 and 4 share a hardware name and differ in the
    // unique id, which is the name followed by the serial number: Mid2 and Mid4. As siblings they
    // keep the list's order.
    const std::vector<FakeNode> threeLevels = {fakeNode(5, 2, "Leaf", "5"), fakeNode(2, 1, "Mid", "2"),
                                               fakeNode(1, 0, "Top", "1"), fakeNode(4, 1, "Mid", "4")};
    const TreeCase cases[] = {
        {"an empty network", {}, {}, {}, "root/0@0:0", nullptr},
        {"roots in the network's order",
         {fakeNode(3, 0, "C", "c"), fakeNode(1, 0, "A", "a")},
         {},
         {},
         "root/0@0:0{C/Cc@3:1,A/Aa@1:1}",
         nullptr},
        {"children before their parents, three levels",
         threeLevels,
         {},
         {},
         "root/0@0:0{Top/Top1@1:1{Mid/Mid2@2:2{Leaf/Leaf5@5:3},Mid/Mid4@4:2}}",
         nullptr},
        {"an identity that cannot be read drops its node and subtree only",
         threeLevels,
         {2},
         {},
         "root/0@0:0{Top/Top1@1:1{Mid/Mid4@4:2}}",
         "exception in MdnBrowserModel::appendChildren: no identity for node 2"},
        {"a parent that cannot be read drops its node",
         threeLevels,
         {},
         {4},
         "root/0@0:0{Top/Top1@1:1{Mid/Mid2@2:2{Leaf/Leaf5@5:3}}}",
         "exception in MdnBrowserModel::appendChildren: the node does not answer"},
        {"a parent missing from the list hides the node",
         {fakeNode(7, 99, "Lost", "7")},
         {},
         {},
         "root/0@0:0",
         nullptr},
        {"an empty serial number", {fakeNode(1, 0, "A", "")}, {}, {}, "root/0@0:0{A/A@1:1}", nullptr},
        {"handle 0 names no node",
         {fakeNode(0, 0, "Zero", "0"), fakeNode(1, 0, "A", "a")},
         {},
         {},
         "root/0@0:0{A/Aa@1:1}",
         nullptr},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLibraries fakes;
        // The failures are in place before the model's first build. With no earlier tree to fall
        // back on, the result shows only what this one build keeps and drops.
        fakes.network->nodes = c.nodes;
        fakes.network->identityFails = c.identityFails;
        fakes.network->parentFails = c.parentFails;
        MdnBrowserModel model(fakes.libraries());
        // Capture starts before the build, since the expected line is written during it.
        const auto log = captureQtMessages();
        model.reloadNetwork();
        model.refreshDevicesTree(true);
        EXPECT_EQ(describe(model.deviceTree()), c.tree);
        // A null here means only that the log is not looked at, not that it has to be empty.
        if (c.logged) {
            EXPECT_TRUE(qtLines(log).contains(QString::fromUtf8(c.logged)))
                << qtLines(log).join("\n").toStdString();
        }
    }
}

// How far a refresh gets. Nothing: it stops after reading the update id. Fetch: it also reads the
// node list but keeps the tree. Rebuild: it makes the nodes below the root anew and sends the
// signals.
enum class Outcome { Nothing, Fetch, Rebuild };

// The three flags after startEmpty are independent: whether the update id moves, whether a third
// node joins the list, and the argument passed to refreshDevicesTree.
struct RefreshCase {
    const char* name;
    bool startEmpty;
    bool idChanged;
    bool listChanged;
    bool refreshAnyway;
    Outcome outcome;
};

TEST(MdnBrowserModel, RefreshRules) {
    // The table follows two steps. The list is fetched when the update id moved or the last list
    // was empty; a fetched list leads to a rebuild when it differs from the last one or a full
    // refresh was asked for. So a new node under an old id stays unseen even by a full refresh,
    // while an empty network gets past the first step at each poll.
    const RefreshCase cases[] = {
        {"nothing changed", false, false, false, false, Outcome::Nothing},
        {"nothing changed, refresh anyway", false, false, false, true, Outcome::Nothing},
        {"a list change without a new update id is not seen", false, false, true, false, Outcome::Nothing},
        {"... not even by a full refresh", false, false, true, true, Outcome::Nothing},
        {"a task started or ended", false, true, false, false, Outcome::Fetch},
        {"a task started or ended, refresh anyway", false, true, false, true, Outcome::Rebuild},
        {"a node came", false, true, true, false, Outcome::Rebuild},
        {"a node came, refresh anyway", false, true, true, true, Outcome::Rebuild},
        {"an empty network is fetched at every poll", true, false, false, false, Outcome::Fetch},
        {"an empty network is rebuilt by a full refresh", true, false, false, true, Outcome::Rebuild},
    };
    for (const RefreshCase& c : cases) {
        SCOPED_TRACE(c.name);
        Browser browser(c.startEmpty
                            ? std::vector<FakeNode>{}
                            : std::vector<FakeNode>{fakeNode(1, 0, "A", "1"), fakeNode(2, 1, "B", "2")});
        FakeNetwork& network = *browser.fakes.network;
        // The browser's tree was built at id 1, so 7 is a move and 1 is none.
        network.updateId = c.idChanged ? 7 : 1;
        if (c.listChanged)
            network.nodes.push_back(fakeNode(3, 0, "C", "3"));
        SignalLog seen;
        // Watching starts before the refresh, so the root is already observed when it announces
        // the change. Nodes made by the rebuild are picked up from that first root signal on,
        // which is how A, B and C can appear in the log below.
        seen.watchTree(browser.model.deviceTree());
        seen.watch(&browser.model, &MdnBrowserModel::deviceTreeChanged, "deviceTree");
        seen.watch(&browser.model, &MdnBrowserModel::editEnabledChanged, "editEnabled");
        seen.watch(&browser.model, &MdnBrowserModel::selectedNodeChanged, "selectedNode");
        const auto log = captureQtMessages();

        browser.model.refreshDevicesTree(c.refreshAnyway);

        // Exactly one look at the update id per refresh, whatever follows. This is the whole cost
        // of a poll on an unchanged network that has nodes.
        EXPECT_EQ(network.callsStartingWith("updateId").size(), 1u);
        EXPECT_EQ(network.callsStartingWith("nodes").size(), c.outcome == Outcome::Nothing ? 0u : 1u);
        if (c.outcome != Outcome::Nothing) {
            // The log line belongs to the fetch, not to the rebuild: it is expected also when the
            // list turns out to be the same.
            EXPECT_TRUE(
                log.contains(QStringLiteral("updateId: %1, network: 0x").arg(network.updateId).toStdString()))
                << qtLines(log).join("\n").toStdString();
        }
        Strings expected;
        if (c.outcome == Outcome::Rebuild) {
            // The root before and after, every node below in pre-order, then the tree and the
            // selection.
            expected = {"root", "root"};
            // B is a child of A and C is a second top node, so pre-order gives A, B, C. With all
            // three the full sequence is root, root, A, B, C, deviceTree, editEnabled,
            // selectedNode.
            if (!c.startEmpty)
                expected.insert(expected.end(), {"A", "B"});
            if (c.listChanged)
                expected.push_back("C");
            // These come last, after the node signals, so a listener of the tree or the selection
            // finds the new nodes complete. The selection signals are sent even though nothing is
            // selected here.
            expected.insert(expected.end(), {"deviceTree", "editEnabled", "selectedNode"});
        }
        // For Nothing and Fetch the expected list is empty: a refresh that keeps the tree must
        // send no signal at all, or views would redraw at each poll.
        EXPECT_EQ(seen.take(), expected);
    }
}

TEST(MdnBrowserModel, UpdateIdSeenByAPollIsNotRebuiltByALaterFullRefresh) {
    Browser browser({fakeNode(1, 0, "A", "1")});
    browser.fakes.network->updateId = 2;
    // This poll fetches the list, finds it equal and keeps the tree, but id 2 now counts as seen.
    browser.model.refreshDevicesTree(false);
    SignalLog seen;
    seen.watch(&browser.model, &MdnBrowserModel::deviceTreeChanged, "deviceTree");
    browser.fakes.network->calls.clear();
    // A full refresh does not override the update id check. Had it come before the poll, id 2
    // would have been new and the tree rebuilt, as in the refresh rules above.
    browser.model.refreshDevicesTree(true);
    EXPECT_EQ(browser.fakes.network->calls, Strings{"updateId"});
    EXPECT_TRUE(seen.take().empty());
}

// A handle of 0 stands for no usable node; editing is expected to be enabled exactly when the
// handle is not 0.
struct SelectionCase {
    const char* name;
    QString uniqueNodeId;
    DN::NodeHandle handle;
    const char* logged;
};

TEST(MdnBrowserModel, SelectionResolvesToAnIdleNodeOrZero) {
    // Two nodes share the id Dupx: 20 at the top and 5 below Top. Pre-order visits 20, 10, 5, 6,
    // 7, 8, so the later match is 5, although its handle is the lower one.
    Browser browser({fakeNode(20, 0, "Dup", "x"), fakeNode(10, 0, "Top", "1"), fakeNode(5, 10, "Dup", "x"),
                     fakeNode(6, 10, "Busy", "6", kBusy),
                     fakeNode(7, 10, "Gone", "7", DN::NodeStatus::Invalid), fakeNode(8, 10, "Failing", "8")});
    // Set after the tree was built, so the failure meets only the status reads of the selection.
    browser.fakes.network->statusFails = {8};
    // The busy, invalid and failing nodes are all in the tree. A handle of 0 for them below
    // therefore comes from their status and not from a missing node.
    ASSERT_EQ(describe(browser.model.deviceTree()),
              "root/0@0:0{Dup/Dupx@20:1,Top/Top1@10:1{Dup/Dupx@5:2,Busy/Busy6@6:2,Gone/Gone7@7:2,Failing/"
              "Failing8@8:2}}");
    // The root's own unique id is "0" and its handle is 0, so selecting it gives the same result
    // as finding no node.
    const SelectionCase cases[] = {
        {"an idle node", "Top1", 10, nullptr},
        {"the same id twice: the later one in pre-order", "Dupx", 5, nullptr},
        {"a busy node", "Busy6", 0, nullptr},
        {"an invalid node", "Gone7", 0, nullptr},
        {"a status that cannot be read counts as busy", "Failing8", 0,
         "exception in MdnBrowserModel::refreshSelectedNodeHandle: the node does not answer"},
        {"an id not in the tree", "Absent", 0, nullptr},
        {"the root", "0", 0, nullptr},
        {"nothing selected", "", 0, nullptr},
        {"an id is kept up to its first zero", QStringLiteral("Top1") + QChar(0) + QStringLiteral("tail"), 10,
         nullptr},
    };
    // The cases share one model and run in order; the check after the loop relies on the last case
    // being the one with the embedded zero.
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        SignalLog seen;
        seen.watch(&browser.model, &MdnBrowserModel::selectedNodeUniqueIdChanged, "selectedNodeUniqueId");
        seen.watch(&browser.model, &MdnBrowserModel::editEnabledChanged, "editEnabled");
        seen.watch(&browser.model, &MdnBrowserModel::selectedNodeChanged, "selectedNode");
        // Each case selects another id. A second write of the same one is a selection all the
        // same (a click on the selected node): the same signals, and the node resolved again.
        for (int time = 0; time < 2; ++time) {
            SCOPED_TRACE(time == 0 ? "a new id" : "the same id again");
            const auto log = captureQtMessages();
            browser.model.setSelectedNodeUniqueId(c.uniqueNodeId);
            // The same three signals are due whether or not the id resolves to a node, and in this
            // order.
            EXPECT_EQ(seen.take(), (Strings{"selectedNodeUniqueId", "editEnabled", "selectedNode"}));
            EXPECT_EQ(browser.model.selectedNodeHandle(), c.handle);
            EXPECT_EQ(browser.model.editEnabled(), c.handle != 0);
            EXPECT_TRUE(qtLines(log).contains(QStringLiteral("set serial number: ") + c.uniqueNodeId));
            if (c.logged) {
                EXPECT_TRUE(qtLines(log).contains(QString::fromUtf8(c.logged)));
            }
        }
    }
    // The last case wrote Top1, a zero character and "tail". The stored id ends before the zero,
    // so it is equal to the plain Top1 and could match node 10.
    EXPECT_EQ(browser.model.selectedNodeUniqueId(), QStringLiteral("Top1"));
}

TEST(MdnBrowserModel, ABusySelectionIsGivenUpAtAFullRefreshAndFoundWhenIdleAgain) {
    Browser browser({fakeNode(1, 0, "A", "1")});
    browser.model.setSelectedNodeUniqueId(QStringLiteral("A1"));
    ASSERT_TRUE(browser.model.editEnabled());
    // Status and update id change together, as in a network where a task started. With the old id
    // the refresh would stop before it looked at the node again.
    browser.fakes.network->nodes[0].status = kBusy;
    browser.fakes.network->updateId = 2;
    browser.model.refreshDevicesTree(true);
    // Only the resolved handle is given up. The selected id A1 stays, which is why the refresh at
    // id 3 finds the node without a new selection.
    EXPECT_EQ(browser.model.selectedNodeHandle(), 0u);
    EXPECT_FALSE(browser.model.editEnabled());
    browser.fakes.network->nodes[0].status = DN::NodeStatus::Idle;
    browser.fakes.network->updateId = 3;
    browser.model.refreshDevicesTree(true);
    EXPECT_EQ(browser.model.selectedNodeHandle(), 1u);
    EXPECT_TRUE(browser.model.editEnabled());
}

// A node that cannot tell its identity at a build (a bootloader still running the firmware write
// an update gave up on) is read again as soon as the network moves, so that it can be selected
// again; until then a poll costs one look at the update id, as for a whole tree.
TEST(MdnBrowserModel, ANodeWithoutIdentityIsReadAgainOnceTheNetworkMoves) {
    // Each case leaves node 2 unread in one of two ways: a failed read keeps it out of the tree,
    // while a read that tells too little puts it in under an incomplete id. Both have to be read
    // again.
    struct Case {
        const char* name;
        bool readFails;
        DN::NodeStatus status;
        const char* serialTold; // when the read does not fail
        const char* before;
    };
    // The incomplete nodes show in the expected text: "/@2:2" has neither name nor id, "/2@2:2"
    // has the serial number as its whole id, and "Boot/Boot@2:2" has the name alone. None of them
    // equals Boot2, the id selected below.
    const Case cases[] = {
        {"a busy node whose read fails", true, kBusy, "", "root/0@0:0{Top/Top1@1:1}"},
        {"a busy node that tells nothing", false, kBusy, "", "root/0@0:0{Top/Top1@1:1{/@2:2}}"},
        {"a busy node that tells its serial number alone", false, kBusy, "2",
         "root/0@0:0{Top/Top1@1:1{/2@2:2}}"},
        {"a busy node that tells its hardware name alone", false, kBusy, "-",
         "root/0@0:0{Top/Top1@1:1{Boot/Boot@2:2}}"},
        {"an idle node whose read fails", true, DN::NodeStatus::Idle, "", "root/0@0:0{Top/Top1@1:1}"},
        {"an idle node that tells nothing", false, DN::NodeStatus::Idle, "",
         "root/0@0:0{Top/Top1@1:1{/@2:2}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "-": the hardware name is told, the serial number not.
        const bool nameAlone = std::string(c.serialTold) == "-";
        FakeNode unread = fakeNode(2, 1, nameAlone ? "Boot" : "", nameAlone ? "" : c.serialTold, c.status);
        // When the read fails, the node carries its full identity from the start; only the failure
        // keeps it hidden.
        if (c.readFails)
            unread = fakeNode(2, 1, "Boot", "2", c.status);
        Browser browser({fakeNode(1, 0, "Top", "1"), unread});
        FakeNetwork& network = *browser.fakes.network;
        // The constructor of Browser has already built a tree in which node 2 could be read. The
        // failure therefore needs a second build: a new update id, and a full refresh because the
        // list of handles is still the same.
        if (c.readFails) {
            network.identityFails = {2};
            network.updateId = 2;
            browser.model.refreshDevicesTree(true);
        }
        ASSERT_EQ(describe(browser.model.deviceTree()), c.before);
        // Selected while no node has this id. The model keeps the id, and the rebuild further down
        // has to resolve it without another selection.
        browser.model.setSelectedNodeUniqueId(QStringLiteral("Boot2"));
        EXPECT_FALSE(browser.model.editEnabled());

        network.calls.clear();
        browser.model.refreshDevicesTree(false);
        // The node is still unread, yet the poll must not try it again: the exact call list rules
        // out a list fetch and an identity read.
        EXPECT_EQ(network.calls, Strings{"updateId"}) << "nothing moved";

        // Its task ended: the node is idle and tells its identity.
        network.identityFails.clear();
        *network.node(2) = fakeNode(2, 1, "Boot", "2");
        ++network.updateId;
        // The list of handles is unchanged, so for a whole tree this poll would only fetch. The
        // rebuild comes from the node that was left unread.
        browser.model.refreshDevicesTree(false);
        EXPECT_EQ(describe(browser.model.deviceTree()), "root/0@0:0{Top/Top1@1:1{Boot/Boot2@2:2}}");
        EXPECT_TRUE(browser.model.editEnabled());

        // Whole again: a move of the update id alone rebuilds nothing.
        SignalLog seen;
        // Guards the end of the retrying: once node 2 has told its identity, a moved id is again a
        // plain fetch with no signal.
        seen.watch(&browser.model, &MdnBrowserModel::deviceTreeChanged, "deviceTree");
        ++network.updateId;
        browser.model.refreshDevicesTree(false);
        EXPECT_TRUE(seen.take().empty());
    }
}

// The identity reads run tasks, which move the update id; only a move from elsewhere reads the
// node again, or a build would follow every poll. A busy node whose task ended during the build
// is read at the next poll all the same.
TEST(MdnBrowserModel, TheIdentityReadsOwnMovesOfTheNetworkDoNotCount) {
    // The two runs differ only in whether node 2 becomes idle while the build reads it.
    for (const bool endsDuringTheBuild : {false, true}) {
        SCOPED_TRACE(endsDuringTheBuild ? "its task ends during the build" : "it stays busy");
        Browser browser({fakeNode(1, 0, "Top", "1"), fakeNode(2, 1, "Boot", "2", kBusy)});
        FakeNetwork& network = *browser.fakes.network;
        network.identityFails = {2};
        // Runs inside the build, before the read answers. With one read for each of the two nodes,
        // the update id goes from 2 to 4 while the tree is being made, and a model that remembered
        // only the 2 would take its own reads for news.
        network.onIdentityRead = [&](DN::NodeHandle handle) {
            ++network.updateId;
            if (handle == 2 && endsDuringTheBuild)
                network.node(2)->status = DN::NodeStatus::Idle;
        };
        // A move from elsewhere, needed for the full refresh to get past the update id check and
        // build.
        ++network.updateId;
        browser.model.refreshDevicesTree(true);
        ASSERT_EQ(describe(browser.model.deviceTree()), "root/0@0:0{Top/Top1@1:1}");

        // Node 2 could be read from here on, but the update id is left alone. What the next poll
        // does thus depends only on what the model noted during the build.
        network.identityFails.clear();
        network.calls.clear();
        browser.model.refreshDevicesTree(false);
        if (endsDuringTheBuild) {
            // The end of the task fell among the build's own moves, so no later move may ever
            // announce it. The poll has to read the node without one, or it would stay missing.
            EXPECT_EQ(describe(browser.model.deviceTree()), "root/0@0:0{Top/Top1@1:1{Boot/Boot2@2:2}}");
        } else {
            // Still busy and no move from elsewhere: the poll stops at the update id, even though
            // a read would succeed by now.
            EXPECT_EQ(network.calls, Strings{"updateId"});
            EXPECT_EQ(describe(browser.model.deviceTree()), "root/0@0:0{Top/Top1@1:1}");
        }
    }
}

TEST(MdnBrowserModel, FailedReadsOfTheNetworkLeaveTheTreeAndAreTriedAgain) {
    for (const bool nodesFail : {true, false}) {
        SCOPED_TRACE(nodesFail ? "getNodes fails" : "getUpdateId fails");
        Browser browser({fakeNode(1, 0, "A", "1")});
        const std::string before = describe(browser.model.deviceTree());
        FakeNetwork& network = *browser.fakes.network;
        // Both the id and the list change, so the retry has something to find. Exactly one of the
        // two calls fails in each run.
        network.updateId = 2;
        network.nodes.push_back(fakeNode(2, 0, "B", "2"));
        network.nodesFail = nodesFail;
        network.updateIdFails = !nodesFail;
        SignalLog seen;
        seen.watch(&browser.model, &MdnBrowserModel::deviceTreeChanged, "deviceTree");
        {
            const auto log = captureQtMessages();
            browser.model.refreshDevicesTree(false);
            EXPECT_TRUE(qtLines(log).contains(
                "exception in MdnBrowserModel::refreshDevicesTree: the node does not answer"));
        }
        // A failed refresh is no empty network: the old tree stays as it was and no signal is
        // sent.
        EXPECT_EQ(describe(browser.model.deviceTree()), before);
        EXPECT_TRUE(seen.take().empty());

        network.nodesFail = network.updateIdFails = false;
        // The update id is still 2. If the failed getNodes had already marked 2 as seen, this poll
        // would stop there and B would not appear.
        browser.model.refreshDevicesTree(false);
        EXPECT_EQ(describe(browser.model.deviceTree()), "root/0@0:0{A/A1@1:1,B/B2@2:1}");
    }
}

TEST(MdnBrowserModel, NetworkOverTheVendorSettingMadeOnce) {
    ::setenv("ONDRIX_USB_VENDOR_ID", "2a1b", 1);
    // The setting is in place before the model exists and is removed only after both reloads, so
    // the test holds whenever the model reads it.
    FakeLibraries fakes;
    MdnBrowserModel model(fakes.libraries());
    model.reloadNetwork();
    // A second reload keeps the network that is there: createNetwork is expected once only.
    model.reloadNetwork();
    ::unsetenv("ONDRIX_USB_VENDOR_ID");
    ASSERT_EQ(fakes.createdFor.size(), 1u);
    const std::vector<DN::UsbDeviceId>& ids = fakes.createdFor[0];
    // The setting is read as hexadecimal, and one vendor gives two ids, products 0 and 1. Both are
    // needed to keep sight of a device across an update: the failed flash tests expect product 1
    // from a device left in its bootloader and 0 from one that was not touched.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0].vendorId, 0x2a1b);
    EXPECT_EQ(ids[0].productId, 0);
    EXPECT_EQ(ids[1].vendorId, 0x2a1b);
    EXPECT_EQ(ids[1].productId, 1);
    EXPECT_TRUE(model.network());
}

TEST(MdnBrowserModel, MissingLibrariesAndNetworksAreLoggedOnce) {
    struct Case {
        const char* name;
        bool libraryMissing;
        const char* logged;
    };
    for (const Case& c : {Case{"no device network library", true, "OndrixDeviceNetwork cannot be bound"},
                          Case{"createNetwork gives none", false, "made no network"}}) {
        SCOPED_TRACE(c.name);
        FakeLibraries fakes;
        // One cause per run: either the library is missing, or it is there and createNetwork
        // answers null.
        fakes.deviceNetworkMissing = c.libraryMissing;
        fakes.noNetwork = !c.libraryMissing;
        MdnBrowserModel model(fakes.libraries());
        const auto log = captureQtMessages();
        model.reloadNetwork();
        model.refreshDevicesTree(true);
        EXPECT_FALSE(model.network());
        // One line for both calls above: the reload reports the cause, and the refresh that finds
        // no network stays silent, so polling does not fill the log.
        ASSERT_EQ(qtLines(log).size(), 1);
        EXPECT_TRUE(qtLines(log)[0].contains(c.logged)) << qtLines(log)[0].toStdString();
        EXPECT_TRUE(fakes.network->calls.empty());
        // Asked again at the next reload.
        fakes.deviceNetworkMissing = fakes.noNetwork = false;
        // The failure is not remembered: with the cause gone, the same model gets its network.
        model.reloadNetwork();
        EXPECT_TRUE(model.network());
    }
    {
        SCOPED_TRACE("no device update library: no identities");
        FakeLibraries fakes;
        // Here the network itself works. Only the identities are missing, so the one node is
        // dropped with one log line and the root remains alone.
        fakes.deviceUpdateMissing = true;
        fakes.network->nodes = {fakeNode(1, 0, "A", "1")};
        MdnBrowserModel model(fakes.libraries());
        const auto log = captureQtMessages();
        model.reloadNetwork();
        model.refreshDevicesTree(true);
        EXPECT_EQ(describe(model.deviceTree()), "root/0@0:0");
        EXPECT_EQ(
            log.countStartingWith("exception in MdnBrowserModel::appendChildren: the device update library "
                                  "OndrixDeviceUpdate cannot be bound"),
            1u);
    }
}

TEST(MdnBrowserModel, WithoutANetworkTheTreeAndSelectionStayAndNothingIsUsable) {
    Browser browser({fakeNode(1, 0, "A", "1")});
    browser.model.setSelectedNodeUniqueId(QStringLiteral("A1"));
    ASSERT_EQ(browser.model.selectedNodeHandle(), 1u);
    // Lets go of the network only; the tree and the selected id are kept for the time it comes
    // back.
    browser.model.freeNetwork();
    EXPECT_FALSE(browser.model.network());
    browser.fakes.network->calls.clear();
    // A new id would make a refresh with a network fetch the list, so the empty call log below
    // proves that none was asked.
    browser.fakes.network->updateId = 9;
    browser.model.refreshDevicesTree(true);
    browser.model.refreshSelectedNodeHandle();
    EXPECT_TRUE(browser.fakes.network->calls.empty());
    EXPECT_EQ(describe(browser.model.deviceTree()), "root/0@0:0{A/A1@1:1}");
    EXPECT_EQ(browser.model.selectedNodeUniqueId(), QStringLiteral("A1"));
    EXPECT_EQ(browser.model.selectedNodeHandle(), 0u);
    EXPECT_FALSE(browser.model.editEnabled());

    // The next network is judged by the last update id and list: this one's id is new.
    browser.model.reloadNetwork();
    browser.model.refreshDevicesTree(false);
    // Id 9 is new against the remembered 1, hence the fetch; the list still holds only handle 1,
    // hence no rebuild. A model that forgot its last list on freeNetwork would read parents and
    // identities here too.
    EXPECT_EQ(browser.fakes.network->calls, (Strings{"updateId", "nodes"}));
}

TEST(MdnBrowserModel, DroppedTreeNodesGoAfterTheRebuildSignals) {
    Browser browser({fakeNode(1, 0, "A", "1"), fakeNode(2, 1, "B", "2"), fakeNode(3, 0, "C", "3")});
    // A QPointer turns null when its object is destroyed, which makes the moment of deletion
    // visible.
    QPointer<MdnTreeNode> old = browser.model.deviceTree()->childNodes().first();
    bool aliveAtTheLastSignal = false;
    // selectedNodeChanged is the last signal of a rebuild. Listeners may still hold old nodes
    // until then, so these must be deleted later and not during the rebuild.
    QObject::connect(&browser.model, &MdnBrowserModel::selectedNodeChanged,
                     [&] { aliveAtTheLastSignal = !old.isNull(); });
    browser.fakes.network->updateId = 2;
    browser.model.refreshDevicesTree(true);
    EXPECT_TRUE(aliveAtTheLastSignal);
    runDeferredDeletes();
    EXPECT_TRUE(old.isNull());

    // findChildren searches the whole subtree: the root, A, B and C make 4. The dropped nodes
    // would be counted as well if they lingered as children of the model.
    const int live = browser.model.findChildren<MdnTreeNode*>().size();
    EXPECT_EQ(live, 4);
    // A thousand rebuilds, ids 3 to 1002. Each round needs an id not seen before, or the refresh
    // would stop early and the count would prove nothing.
    for (uint32_t id = 3; id < 1003; ++id) {
        browser.fakes.network->updateId = id;
        browser.model.refreshDevicesTree(true);
        runDeferredDeletes();
    }
    EXPECT_EQ(browser.model.findChildren<MdnTreeNode*>().size(), live);
}

TEST(MdnTreeNode, ContentListAndLevel) {
    MdnTreeNode parent(nullptr, "P", "P1", 1, 1);
    // Not deleted here: the parent owns its children as QObjects and destroys them with itself.
    auto* first = new MdnTreeNode(&parent, "A", "A1", 2, 2);
    auto* second = new MdnTreeNode(&parent, "B", "B1", 2, 3);
    parent.appendChild(first);
    parent.appendChild(second);
    // The list is used through its function pointers, as the QML engine does, with the property
    // itself as the first argument.
    QQmlListProperty<MdnTreeNode> content = parent.content();
    EXPECT_EQ(content.count(&content), 2);
    EXPECT_EQ(content.at(&content, 1), second);
    // An index outside 0 to count - 1 gives null instead of reading past the list.
    EXPECT_EQ(content.at(&content, -1), nullptr);
    EXPECT_EQ(content.at(&content, 2), nullptr);
    // The node is in the list already, and appending it again leaves the count at 2.
    content.append(&content, first);
    EXPECT_EQ(content.count(&content), 2);
    content.clear(&content);
    EXPECT_EQ(content.count(&content), 0);
    EXPECT_EQ(parent.findChildren<MdnTreeNode*>().size(), 2) << "cleared, not destroyed";

    SignalLog seen;
    seen.watch(&parent, &MdnTreeNode::changed, "changed");
    // The level is 1 already: setting an equal value must stay silent, and only the real change to
    // 4 below is announced, once.
    parent.setLevel(1);
    EXPECT_TRUE(seen.take().empty());
    parent.setLevel(4);
    EXPECT_EQ(parent.level(), 4);
    EXPECT_EQ(seen.take(), Strings{"changed"});

    // A node made without arguments has no name and no id, with handle and level 0. It differs
    // from the browser's root, which is named "root" and has the id "0".
    const MdnTreeNode fromQml;
    EXPECT_EQ(describe(&fromQml), "/@0:0");
}

} // namespace
