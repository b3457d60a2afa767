// The editor page in a real window (Xvfb, software OpenGL) draws only the layers that show
// something: the selection with nothing selected, the dragged-bars layer without a drag and a map
// switched off issue no draw, and each draws again once it has something to show. All bars are
// one draw and all lock icons another, whatever their number.
#include "EnvironmentQtTestSupport.h"
#include "engine/Viewport.h"
#include "environment/RigidEnvironmentEditorModel.h"
#include "environment/RigidFieldEdit.h"
#include "environment/SelectionToolModel.h"
#include "environment/core/RigidEditorField.h"
#include "support/QtEventually.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace Ondrix::Records;
using namespace OndrixService;

using TestSupport::eventuallyProcessingEvents;

namespace {

const QByteArray kScene = EnvironmentQtTest::editorPageWindowQml(900, 600, "Layers");

TEST(EditorLayers, ALayerWithNothingToShowIssuesNoDraw) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server (run under cmake/RunOnXvfb.sh)";
    QQmlApplicationEngine engine;
    engine.loadData(kScene);
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    QVariant pageValue;
    QMetaObject::invokeMethod(window, "open", Q_RETURN_ARG(QVariant, pageValue),
                              Q_ARG(QVariant, EnvironmentQtTest::fenrikX4Record()));
    QObject* page = pageValue.value<QObject*>();
    ASSERT_NE(page, nullptr);
    QObject* fieldView = page->property("fieldView").value<QObject*>();
    auto* edit = qobject_cast<RigidFieldEdit*>(fieldView->property("cpp").value<QObject*>());
    auto* model = qobject_cast<RigidEnvironmentEditorModel*>(page->property("editorModel").value<QObject*>());
    QObject* selectionItem = page->property("selectionTool").value<QObject*>();
    auto* selection = qobject_cast<SelectionToolModel*>(selectionItem->property("cpp").value<QObject*>());
    auto* viewport =
        qobject_cast<OndrixQt3DEngine::Viewport*>(fieldView->property("viewport").value<QObject*>());
    ASSERT_TRUE(edit && model && selection && viewport);
    // The page opens with the permission map shown; the count starts without it.
    model->setDisplayPermission(false);

    // The draws of the first frame that has `draws`, else of the last frame within the limit.
    const auto drawsBecome = [&](int draws) {
        eventuallyProcessingEvents([&] {
            viewport->markDirty();
            return viewport->paintedFrames() > 0 && viewport->drawsInLastFrame() == draws;
        });
        return viewport->drawsInLastFrame();
    };
    // The page's first frames: the count settles once every bar has drawn.
    int base = -1;
    ASSERT_TRUE(eventuallyProcessingEvents([&] {
        const int frames = viewport->paintedFrames();
        viewport->markDirty();
        if (!eventuallyProcessingEvents([&] { return viewport->paintedFrames() > frames; }))
            return false;
        const int draws = viewport->drawsInLastFrame();
        const bool settled = draws == base && draws > 0;
        base = draws;
        return settled;
    }));

    const RigidBar bar = edit->getField()->bars().front();
    struct Step {
        const char* what;
        std::function<void()> change;
        int extraDraws;
    };
    const Step steps[] = {
        {"a cell selected", [&] { selection->clicked(QPoint(bar.x, bar.y)); }, 1},
        // Lifting clears the selection and shows the dragged bars' layer.
        {"its bar lifted for a drag", [&] { model->startDragSelectedBars(); }, 1},
        {"the lifted bar moved", [&] { model->setDragDelta(QPoint(0, 0)); }, 1},
        // The dropped bar is selected again; the dragged bars' layer is empty.
        {"the bar dropped", [&] { model->stopDragSelectedBars(); }, 1},
        {"the selection cleared", [&] { selection->clear(); }, 0},
        {"the permission map switched on", [&] { model->setDisplayPermission(true); }, 1},
        {"the permission map switched off", [&] { model->setDisplayPermission(false); }, 0},
        // All bars are one draw and all their lock icons another, however many there are.
        {"a bar added",
         [&] {
             const int side = edit->fieldSize().width();
             for (int cell = 0; cell < side * edit->fieldSize().height(); ++cell) {
                 if (edit->isBarAcceptable(cell % side, cell / side, 0)) {
                     edit->addBar(cell % side, cell / side, 0);
                     return;
                 }
             }
             ADD_FAILURE() << "no free cell";
         },
         0},
        {"the lock icons hidden", [&] { fieldView->setProperty("displayLockState", false); }, -1},
        {"the lock icons shown", [&] { fieldView->setProperty("displayLockState", true); }, 0},
        {"the field cleared", [&] { edit->clear(); }, -2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(drawsBecome(base + step.extraDraws), base + step.extraDraws);
    }
}

} // namespace
