// The device page's wait for a node between an update's end and the restore of its settings,
// over a scripted network: when it says the restore is due (the node usable, at once or later,
// or the wait over), what it looks at meanwhile, and how a wait ends early.
#include "DeviceToolsTestSupport.h"
#include "support/HangGuard.h"

#include "devicetools/MdnBrowserModel.h"
#include "devicetools/RestoreAfterUpdateModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace DeviceToolsTest;
using OndrixService::MdnBrowserModel;
using OndrixService::RestoreAfterUpdateModel;
using Strings = std::vector<std::string>;

// Runs the event loop until the condition holds, at most the hang guard.
bool runUntil(const std::function<bool()>& condition) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > TestSupport::kHangGuardMs)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A browser over the fakes with the node "Top1" selected, and the wait over it; each restore due
// is logged with whether the node was usable then.
struct RestoreFixture {
    explicit RestoreFixture(std::vector<FakeNode> nodes) {
        fakes.network->nodes = std::move(nodes);
        browser.reloadNetwork();
        browser.refreshDevicesTree(true);
        browser.setSelectedNodeUniqueId(QStringLiteral("Top1"));
        wait.setBrowser(&browser);
        wait.setRetryIntervalMs(2);
        QObject::connect(&wait, &RestoreAfterUpdateModel::restoreDue, &wait,
                         [this] { due.push_back(browser.editEnabled() ? "usable" : "no node"); });
    }

    FakeLibraries fakes;
    MdnBrowserModel browser{fakes.libraries()};
    RestoreAfterUpdateModel wait;
    Strings due;
};

TEST(RestoreAfterUpdateModel, DefaultsAreTheOnesOfADevicesReboot) {
    RestoreAfterUpdateModel wait;
    EXPECT_EQ(wait.retryIntervalMs(), 250);
    EXPECT_EQ(wait.waitLimitMs(), 30000);
    EXPECT_FALSE(wait.pending());
    EXPECT_EQ(wait.browser(), nullptr);
}

TEST(RestoreAfterUpdateModel, ANodeUsableAtTheEndIsRestoredAtOnce) {
    RestoreFixture f({fakeNode(1, 0, "Top", "1")});
    Strings pending;
    QObject::connect(&f.wait, &RestoreAfterUpdateModel::pendingChanged, &f.wait,
                     [&] { pending.push_back(f.wait.pending() ? "pending" : "done"); });
    f.wait.start();
    EXPECT_EQ(f.due, Strings{"usable"});
    EXPECT_EQ(pending, (Strings{"pending", "done"}));
    EXPECT_FALSE(f.wait.pending());
}

// The node away (rebooting), busy (ending the update's last task) or not yet named: the wait
// looks again until it is usable, and the restore comes once.
TEST(RestoreAfterUpdateModel, TheWaitLastsUntilTheNodeIsUsable) {
    struct Case {
        const char* name;
        std::function<void(FakeNetwork&)> makeUnusable;
        std::function<void(FakeNetwork&)> bringBack;
        // The page's own poll of the tree sees the change first.
        bool pagePollsFirst = false;
    };
    const auto busy = [](FakeNetwork& n) { n.nodes[0].status = DN::NodeStatus::TaskRunning; };
    const auto idle = [](FakeNetwork& n) { n.nodes[0].status = DN::NodeStatus::Idle; };
    const Case cases[] = {
        {"away, then back under a new handle", [](FakeNetwork& n) { n.nodes.clear(); },
         [](FakeNetwork& n) { n.nodes = {fakeNode(5, 0, "Top", "1")}; }},
        {"busy, then idle with the same node list", busy, idle},
        {"busy, then idle, seen first by the page's poll", busy, idle, true},
        {"its identity unread, then read", [](FakeNetwork& n) { n.identityFails = {1}; },
         [](FakeNetwork& n) { n.identityFails.clear(); }},
        // The firmware is written before the device leaves its bootloader.
        {"its bootloader still listed, then the application",
         [](FakeNetwork& n) {
             n.nodes = {fakeNode(3, 0, "Top", "1")};
             n.nodes[0].propertyTask = false;
         },
         [](FakeNetwork& n) { n.nodes = {fakeNode(5, 0, "Top", "1")}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreFixture f({fakeNode(1, 0, "Top", "1")});
        c.makeUnusable(*f.fakes.network);
        ++f.fakes.network->updateId;
        f.browser.refreshDevicesTree(true);

        f.wait.start();
        EXPECT_TRUE(f.wait.pending());
        // Several looks find nothing, quietly.
        const size_t looks = f.fakes.network->callsStartingWith("updateId").size();
        ASSERT_TRUE(
            runUntil([&] { return f.fakes.network->callsStartingWith("updateId").size() >= looks + 6; }));
        EXPECT_TRUE(f.wait.pending());
        EXPECT_TRUE(f.due.empty());

        c.bringBack(*f.fakes.network);
        ++f.fakes.network->updateId;
        if (c.pagePollsFirst)
            f.browser.refreshDevicesTree(false);
        ASSERT_TRUE(runUntil([&] { return !f.wait.pending(); }));
        EXPECT_EQ(f.due, Strings{"usable"});
        // Nothing looks any more.
        const size_t after = f.fakes.network->calls.size();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QCoreApplication::processEvents();
        EXPECT_EQ(f.fakes.network->calls.size(), after);
    }
}

TEST(RestoreAfterUpdateModel, ANodeThatNeverComesIsRestoredOnceTheWaitIsOver) {
    RestoreFixture f({});
    f.wait.setWaitLimitMs(40);
    QElapsedTimer waited;
    waited.start();
    f.wait.start();
    ASSERT_TRUE(runUntil([&] { return !f.wait.pending(); }));
    EXPECT_GE(waited.elapsed(), 40);
    EXPECT_EQ(f.due, Strings{"no node"});
}

TEST(RestoreAfterUpdateModel, AWaitEndsEarlyOrBeginsAnew) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "started again" : "cancelled");
        RestoreFixture f({});
        f.wait.setWaitLimitMs(30);
        f.wait.start();
        ASSERT_TRUE(f.wait.pending());
        if (restart) {
            // A second start takes the limit from its own time.
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            QElapsedTimer waited;
            waited.start();
            f.wait.start();
            ASSERT_TRUE(runUntil([&] { return !f.wait.pending(); }));
            EXPECT_GE(waited.elapsed(), 30);
            EXPECT_EQ(f.due, Strings{"no node"});
        } else {
            f.wait.cancel();
            EXPECT_FALSE(f.wait.pending());
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            QCoreApplication::processEvents();
            EXPECT_TRUE(f.due.empty());
        }
    }
}

TEST(RestoreAfterUpdateModel, WithoutABrowserTheWaitEndsAtItsLimit) {
    RestoreAfterUpdateModel wait;
    wait.setRetryIntervalMs(2);
    wait.setWaitLimitMs(20);
    int due = 0;
    QObject::connect(&wait, &RestoreAfterUpdateModel::restoreDue, &wait, [&] { ++due; });
    wait.start();
    ASSERT_TRUE(runUntil([&] { return !wait.pending(); }));
    EXPECT_EQ(due, 1);
}

} // namespace
