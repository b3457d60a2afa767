// The field view's bars follow the editing model edit by edit: one delegate per bar index, made
// once and kept while the index exists, each showing its own bar; an edit reaches only the
// delegates of the bars it changed.
#include "EnvironmentQtTestSupport.h"
#include "app/QmlRegistration.h"
#include "environment/RigidBarItem.h"
#include "environment/RigidFieldEdit.h"
#include "environment/core/RigidEditorField.h"
#include "records/VuntEnvironmentRigidScheme.h"
#include "support/QtTestMain.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QUrl>
#include <QVector3D>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

using EnvironmentQtTest::bar;
using OndrixService::RigidBarItem;
using OndrixService::RigidFieldEdit;

const TestSupport::QtTestSetup kSetup([](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    OndrixService::registerQmlTypes();
    return application;
});

class FieldViewBars : public ::testing::Test {
protected:
    void SetUp() override {
        m_view.reset(m_component.create());
        ASSERT_TRUE(m_view) << m_component.errorString().toStdString();
        edit = qobject_cast<RigidFieldEdit*>(m_view->property("cpp").value<QObject*>());
        ASSERT_NE(edit, nullptr);
        repeater = m_view->findChild<QObject*>(QStringLiteral("barsRepeater"));
        ASSERT_NE(repeater, nullptr);
    }

    // The delegates go while the record of them still stands.
    void TearDown() override { m_view.reset(); }

    int delegatesCount() const {
        int count = 0;
        QMetaObject::invokeMethod(repeater, "getObjectsCount", Q_RETURN_ARG(int, count));
        return count;
    }

    QObject* delegateAt(int index) const {
        QObject* object = nullptr;
        QMetaObject::invokeMethod(repeater, "objectAt", Q_RETURN_ARG(QObject*, object), Q_ARG(int, index));
        return object;
    }

    // Every delegate that ever stood, by identity; a deleted one is forgotten so that a new
    // object at its address counts again.
    void noteDelegates() {
        for (int i = 0; i < delegatesCount(); ++i) {
            QObject* delegate = delegateAt(i);
            if (delegate && m_live.insert(delegate).second) {
                ++created;
                QObject::connect(delegate, &QObject::destroyed, [this, delegate] { m_live.erase(delegate); });
            }
        }
    }

    // Each delegate stands where the model puts its bar, turned as the bar is.
    ::testing::AssertionResult delegatesShowTheBars() const {
        if (delegatesCount() != static_cast<int>(edit->getBarsCount())) {
            return ::testing::AssertionFailure()
                   << delegatesCount() << " delegates for " << edit->getBarsCount() << " bars";
        }
        for (int i = 0; i < delegatesCount(); ++i) {
            const QVector3D bar = edit->getBar(static_cast<std::size_t>(i));
            const QVector2D centre =
                edit->gridToWorld(QPoint(static_cast<int>(bar.x()), static_cast<int>(bar.y())));
            const QVector3D shown = delegateAt(i)->property("localPosition").value<QVector3D>();
            auto* item = qobject_cast<RigidBarItem*>(edit->barItem(i));
            if (!item || shown.x() != centre.x() || shown.y() != centre.y() || item->bar() != bar) {
                return ::testing::AssertionFailure()
                       << "bar " << i << " at (" << bar.x() << ", " << bar.y() << ") is drawn at ("
                       << shown.x() << ", " << shown.y() << ")";
            }
        }
        return ::testing::AssertionSuccess();
    }

    // How many bar items an action changes.
    int itemsChangedBy(const std::function<void()>& action) {
        std::vector<std::vector<std::unique_ptr<QSignalSpy>>> spies;
        for (int i = 0; i < static_cast<int>(edit->getBarsCount()); ++i) {
            auto* item = qobject_cast<RigidBarItem*>(edit->barItem(i));
            spies.emplace_back();
            for (const auto signal : {&RigidBarItem::barChanged, &RigidBarItem::positionChanged,
                                      &RigidBarItem::angleChanged, &RigidBarItem::lockStateChanged}) {
                spies.back().push_back(std::make_unique<QSignalSpy>(item, signal));
            }
        }
        action();
        int changed = 0;
        for (const auto& itemSpies : spies) {
            const bool any =
                std::any_of(itemSpies.begin(), itemSpies.end(),
                            [](const std::unique_ptr<QSignalSpy>& spy) { return spy->count() > 0; });
            changed += any ? 1 : 0;
        }
        return changed;
    }

    QQmlEngine m_engine;
    QQmlComponent m_component{&m_engine,
                              QUrl(QStringLiteral("qrc:/EnvironmentRigidEditor/RigidFieldEdit.qml"))};
    std::unique_ptr<QObject> m_view;
    RigidFieldEdit* edit = nullptr;
    QObject* repeater = nullptr;
    std::set<QObject*> m_live;
    int created = 0;
};

// A thousand random edits of every kind on a 40 x 40 field: a delegate is made only for an index
// that did not stand before, and every delegate shows its own bar after every edit.
TEST_F(FieldViewBars, DelegatesAreMadeOncePerBarAcrossAThousandEdits) {
    std::mt19937 random(7);
    const int side = 40;
    RigidEditorField start({side, side}, std::make_shared<const RigidEditorField::Cache>(
                                             *VuntEnvironmentRigidScheme::find("yellow")));
    for (int tries = 0; tries < 20000 && start.bars().size() < 150; ++tries) {
        const RigidBar candidate = bar(static_cast<int32_t>(random() % side),
                                       static_cast<int32_t>(random() % side), static_cast<int>(random() % 4));
        if (start.isBarAcceptable(candidate)) {
            start.addBar(candidate);
        }
    }
    edit->setSerializedEnvironment(EnvironmentQtTest::rigidRecord("yellow", side, side, start.bars()));
    noteDelegates();
    ASSERT_EQ(created, 150);
    ASSERT_TRUE(delegatesShowTheBars());
    // Without recreation a delegate is made only where the count grows past what stands.
    int grown = 0;
    std::map<int, int> kinds;
    for (int step = 0; step < 1000; ++step) {
        const auto& bars = edit->getField()->bars();
        const int before = delegatesCount();
        const int kind = static_cast<int>(random() % 7);
        ++kinds[kind];
        switch (kind) {
        case 0:
        case 1:
            for (int tries = 0; tries < 200; ++tries) {
                const int x = static_cast<int>(random() % side), y = static_cast<int>(random() % side);
                const int r = static_cast<int>(random() % 4);
                if (edit->isBarAcceptable(x, y, r)) {
                    edit->addBar(x, y, r);
                    break;
                }
            }
            break;
        case 2:
            if (!bars.empty()) {
                const RigidBar gone = bars[random() % bars.size()];
                edit->removeBar(gone.x, gone.y);
            }
            break;
        case 3:
            if (!bars.empty()) {
                edit->detachBars({random() % bars.size()});
                edit->moveDetachedBars(static_cast<int>(random() % 3) - 1,
                                       static_cast<int>(random() % 3) - 1);
                edit->attachBars();
            }
            break;
        case 4:
            if (!bars.empty()) {
                edit->getField()->setBarLockKind(random() % bars.size(), static_cast<int>(random() % 4));
                edit->notifyBarsChanged();
            }
            break;
        case 5:
            edit->undo();
            break;
        default:
            edit->redo();
            break;
        }
        grown += std::max(0, delegatesCount() - before);
        noteDelegates();
        ASSERT_EQ(created, 150 + grown) << "edit " << step << " kind " << kind;
        ASSERT_TRUE(delegatesShowTheBars()) << "edit " << step << " kind " << kind;
    }
    for (int kind = 0; kind < 7; ++kind) {
        EXPECT_GT(kinds[kind], 50) << kind;
    }
}

TEST_F(FieldViewBars, OneBarsChangeTouchesOneDelegate) {
    edit->setSerializedEnvironment(EnvironmentQtTest::rigidRecord(
        "puzzle", 20, 10, {bar(4, 4, 0, 0), bar(10, 4, 0, 1), bar(16, 4, 0, 3), bar(4, 8, 0, 0)}));
    ASSERT_TRUE(delegatesShowTheBars());
    struct Case {
        const char* what;
        std::function<void()> action;
        int changed;
    };
    const Case cases[] = {
        {"a lock change",
         [&] {
             edit->getField()->setBarLockKind(1, 2);
             edit->notifyBarsChanged();
         },
         1},
        {"a bar added at the end", [&] { edit->addBar(10, 8, 0); }, 0},
        {"lifting the last bar", [&] { edit->detachBars({4}); }, 0},
        {"one drag step", [&] { edit->moveDetachedBars(0, -1); }, 1},
        {"the drop", [&] { edit->attachBars(); }, 0},
        // The last bar takes the removed one's index.
        {"removing the first bar", [&] { edit->removeBar(4, 4); }, 1},
        {"undo of that", [&] { edit->undo(); }, 1},
        {"a quarter turn of the field", [&] { edit->rotate(true); }, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(itemsChangedBy(c.action), c.changed) << c.what;
        EXPECT_TRUE(delegatesShowTheBars()) << c.what;
    }
}

} // namespace
