// The field view's bars follow the editing model edit by edit: one record per bar index, drawn by
// one renderer for the bars and one for their lock icons, each record showing its own bar; an
// edit rewrites only the records of the bars it changed.
#include "EnvironmentQtTestSupport.h"
#include "app/QmlRegistration.h"
#include "engine/InstanceBuffer.h"
#include "engine/InstancedMeshRenderer.h"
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
using OndrixService::RigidFieldEdit;

// The factory builds the application before it registers the QML types, and both come before a
// test loads RigidFieldEdit.qml, which can only resolve types that are registered by then. argc is
// taken by reference because QGuiApplication keeps that reference for its whole life.
const TestSupport::QtTestSetup kSetup([](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    OndrixService::registerQmlTypes();
    return application;
});

// A fresh view is created for each test, and the fixture works through two borrowed pointers:
// edit, reached through the view's "cpp" property, and records, reached through edit. Neither is
// owned here, so neither may be used once m_view is reset.
class FieldViewBars : public ::testing::Test {
protected:
    void SetUp() override {
        // create() returns null when the QML does not load, and errorString() then says why. A
        // failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can use edit
        // and records without checking them.
        m_view.reset(m_component.create());
        ASSERT_TRUE(m_view) << m_component.errorString().toStdString();
        edit = qobject_cast<RigidFieldEdit*>(m_view->property("cpp").value<QObject*>());
        ASSERT_NE(edit, nullptr);
        records = edit->barInstances();
        ASSERT_NE(records, nullptr);
        // The bars and their icons: one renderer each, both over the model's records.
        const auto renderers = m_view->findChildren<OndrixQt3DEngine::InstancedMeshRenderer*>();
        ASSERT_EQ(renderers.size(), 2);
        for (auto* renderer : renderers) {
            EXPECT_EQ(renderer->instances(), records) << renderer->objectName().toStdString();
        }
    }

    // The records go while the view still stands.
    void TearDown() override { m_view.reset(); }

    // Copies stride() floats out of the buffer, so the result stays as it was when a later edit
    // rewrites the record. An index without data gives an empty vector, which the callers see as a
    // difference in size.
    std::vector<float> recordAt(int index) const {
        const float* data = records->instanceData(index);
        return data ? std::vector<float>(data, data + records->stride()) : std::vector<float>();
    }

    // Each record puts its bar on the centre of its cell, turned as the bar is, and the bar's lock
    // icon at the scheme's bar offset from there, turned with the bar.
    ::testing::AssertionResult recordsShowTheBars() const {
        // The counts are compared first because the loop below uses one index for both the record
        // and the bar.
        if (records->count() != static_cast<int>(edit->getBarsCount())) {
            return ::testing::AssertionFailure()
                   << records->count() << " records for " << edit->getBarsCount() << " bars";
        }
        // Cosine and sine of 0, 1, 2 and 3 quarter turns, kept as whole numbers so that turning
        // the offset adds no rounding error. The bar's z is used as the row without a range check,
        // so it has to be 0 to 3.
        static const int kTurn[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        for (int i = 0; i < records->count(); ++i) {
            const QVector3D bar = edit->getBar(static_cast<std::size_t>(i));
            const QVector2D centre =
                edit->gridToWorld(QPoint(static_cast<int>(bar.x()), static_cast<int>(bar.y())));
            const int turns = static_cast<int>(bar.z());
            const QVector2D offset = edit->barOffset();
            // A plain rotation of the offset about the cell's centre. With one quarter turn the
            // row is {0, 1}, so an offset (a, b) becomes (-b, a): iconX is centre.x - b and iconY
            // is centre.y + a.
            const float iconX = centre.x() + offset.x() * kTurn[turns][0] - offset.y() * kTurn[turns][1];
            const float iconY = centre.y() + offset.x() * kTurn[turns][1] + offset.y() * kTurn[turns][0];
            // A field bar's own lock code; a dragged one is numbered after the field's bars.
            const auto& onField = edit->getField()->bars();
            // Indices below onField.size() are bars standing on the field. Higher ones belong to
            // lifted bars, which the field's own list does not hold, so their lock state is asked
            // for by cell instead.
            const int lock =
                static_cast<std::size_t>(i) < onField.size()
                    ? RigidFieldEdit::lockStateCode(onField[static_cast<std::size_t>(i)])
                    : edit->getBarLockState(static_cast<int>(bar.x()), static_cast<int>(bar.y()));
            const std::vector<float> shown = recordAt(i);
            // The order of these six values is the layout of a record: centre x and y, quarter
            // turns, icon x and y, lock code. A change to that layout has to be made here too.
            const std::vector<float> expected{centre.x(), centre.y(), bar.z(),
                                              iconX,      iconY,      static_cast<float>(lock)};
            if (shown.size() != expected.size()) {
                return ::testing::AssertionFailure() << "bar " << i << " has no record";
            }
            for (std::size_t k = 0; k < expected.size(); ++k) {
                // The tolerance absorbs float rounding in the positions. Turns and lock codes are
                // whole numbers, so a wrong one is always off by far more than this.
                if (std::abs(shown[k] - expected[k]) > 1e-4f) {
                    return ::testing::AssertionFailure()
                           << "bar " << i << " at (" << bar.x() << ", " << bar.y() << ") turned " << bar.z()
                           << ": record value " << k << " is " << shown[k] << ", not " << expected[k];
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    // How many of the records standing before an action it rewrote.
    int recordsChangedBy(const std::function<void()>& action) {
        // Whole records are copied rather than pointers into the buffer, since a pointer could
        // show the new values after the action.
        std::vector<std::vector<float>> before;
        for (int i = 0; i < records->count(); ++i) {
            before.push_back(recordAt(i));
        }
        action();
        int changed = 0;
        // Only indices present both before and after are compared. A record appended by the action
        // therefore counts as 0, and so does one that disappeared from the end.
        for (int i = 0; i < std::min(records->count(), static_cast<int>(before.size())); ++i) {
            // The comparison is by exact value, so a record written again with the same floats
            // counts as unchanged.
            changed += recordAt(i) != before[static_cast<std::size_t>(i)] ? 1 : 0;
        }
        return changed;
    }

    // Members are destroyed in reverse order, so the engine, declared first, outlives the
    // component and the view made with it.
    QQmlEngine m_engine;
    QQmlComponent m_component{&m_engine,
                              QUrl(QStringLiteral("qrc:/EnvironmentRigidEditor/RigidFieldEdit.qml"))};
    std::unique_ptr<QObject> m_view;
    RigidFieldEdit* edit = nullptr;
    OndrixQt3DEngine::InstanceBuffer* records = nullptr;
};

// A thousand random edits of every kind on a 40 x 40 field: every record shows its own bar after
// every edit.
TEST_F(FieldViewBars, RecordsFollowTheBarsAcrossAThousandEdits) {
    // The fixed seed gives the same sequence of numbers on each run, so a failing step can be
    // reproduced.
    std::mt19937 random(7);
    const int side = 40;
    // A scratch field that serves to pick bars which are acceptable together; the model under test
    // receives them as a serialized record below.
    RigidEditorField start({side, side}, std::make_shared<const RigidEditorField::Cache>(
                                             *VuntEnvironmentRigidScheme::find("yellow")));
    // The limit on tries keeps the loop finite if the field fills up early. The count of 150 is
    // asserted after loading, so falling short fails the test.
    for (int tries = 0; tries < 20000 && start.bars().size() < 150; ++tries) {
        const RigidBar candidate = bar(static_cast<int32_t>(random() % side),
                                       static_cast<int32_t>(random() % side), static_cast<int>(random() % 4));
        if (start.isBarAcceptable(candidate)) {
            start.addBar(candidate);
        }
    }
    edit->setSerializedEnvironment(EnvironmentQtTest::rigidRecord("yellow", side, side, start.bars()));
    ASSERT_EQ(records->count(), 150);
    ASSERT_TRUE(recordsShowTheBars());
    std::map<int, int> kinds;
    for (int step = 0; step < 1000; ++step) {
        const auto& bars = edit->getField()->bars();
        // Kinds 0 and 1 both add a bar, which gives adding twice the share of removing. The others
        // are a drag, a lock change, undo and redo.
        const int kind = static_cast<int>(random() % 7);
        ++kinds[kind];
        switch (kind) {
        case 0:
        case 1:
            // Looks for a free place at random. If 200 tries find none, the step edits nothing,
            // but the records are still checked.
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
                // Copied, not referenced: bars refers to the field's own list, which removeBar
                // changes.
                const RigidBar gone = bars[random() % bars.size()];
                edit->removeBar(gone.x, gone.y);
            }
            break;
        case 3:
            if (!bars.empty()) {
                edit->detachBars({random() % bars.size()});
                // Each direction moves by -1, 0 or 1. The cast comes before the subtraction
                // because random() is unsigned, and 0 - 1 would wrap to a huge number.
                edit->moveDetachedBars(static_cast<int>(random() % 3) - 1,
                                       static_cast<int>(random() % 3) - 1);
                edit->attachBars();
            }
            break;
        case 4:
            if (!bars.empty()) {
                // This writes to the field directly, past the editing model, so
                // notifyBarsChanged() has to follow for the records to catch up.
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
        ASSERT_TRUE(recordsShowTheBars()) << "edit " << step << " kind " << kind;
    }
    // A thousand draws over seven kinds give about 143 of each, so 50 leaves ample room while
    // still catching a kind that is hardly drawn.
    for (int kind = 0; kind < 7; ++kind) {
        EXPECT_GT(kinds[kind], 50) << kind;
    }
}

TEST_F(FieldViewBars, OneBarsChangeRewritesOneRecord) {
    edit->setSerializedEnvironment(EnvironmentQtTest::rigidRecord(
        "puzzle", 20, 10, {bar(4, 4, 0, 0), bar(10, 4, 0, 1), bar(16, 4, 0, 3), bar(4, 8, 0, 0)}));
    ASSERT_TRUE(recordsShowTheBars());
    struct Case {
        const char* what;
        std::function<void()> action;
        int changed;
    };
    // The cases run in order on one field, each starting where the last one ended. Four bars hold
    // indices 0 to 3 and the added one gets index 4, which is why detachBars({4}) lifts it.
    // Removing the bar at (4, 4) frees index 0 for that last bar, so one surviving record changes;
    // undo puts the old bar back at 0 and the fifth record returns uncounted.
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
        EXPECT_EQ(recordsChangedBy(c.action), c.changed) << c.what;
        // The count alone would also pass if the wrong record had been rewritten, so the contents
        // are checked after each action as well.
        EXPECT_TRUE(recordsShowTheBars()) << c.what;
    }
}

} // namespace
