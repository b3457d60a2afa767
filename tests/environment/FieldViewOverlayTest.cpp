// The field view hands its dragged-bars layer to the editing model when it is complete: the
// bars lifted off for a drag then reach the layer as a map of the cells they cover.
#include "EnvironmentQtTestSupport.h"
#include "app/QmlRegistration.h"
#include "environment/Float4x2dArrayBackground.h"
#include "environment/RigidFieldEdit.h"
#include "support/QtTestMain.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

const TestSupport::QtTestSetup kSetup([](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    OndrixService::registerQmlTypes();
    return application;
});

// Cells of the map whose alpha is above 0.
int coveredCells(const OndrixService::Float4x2dArrayBackground& layer) {
    const QVector<qreal> data = layer.textureData();
    int covered = 0;
    for (int i = 3; i < data.size(); i += 4) {
        if (data[i] > 0)
            ++covered;
    }
    return covered;
}

TEST(FieldViewOverlay, TheDraggedBarsReachTheFieldViewsLayer) {
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/EnvironmentRigidEditor/RigidFieldEdit.qml")));
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    auto* edit = qobject_cast<OndrixService::RigidFieldEdit*>(view->property("cpp").value<QObject*>());
    ASSERT_NE(edit, nullptr);
    OndrixService::Float4x2dArrayBackground* layer = edit->detachedBarsOverlay();
    ASSERT_NE(layer, nullptr) << "the field view did not hand its layer over";

    edit->setSerializedEnvironment(EnvironmentQtTest::fenrikX4Record());
    edit->detachBars({0});
    EXPECT_EQ(layer->textureSize(), QSize(8, 8));
    const QVector3D bar = edit->getBar(edit->getBarsCount() - 1);
    const auto body = edit->getField()->getBarBodyCells(
        RigidBar{int(bar.x()), int(bar.y()), barProperties(int(bar.z()), 0)});
    int inside = 0;
    for (const CellVector& cell : body)
        inside += cell.x >= 0 && cell.x < 8 && cell.y >= 0 && cell.y < 8 ? 1 : 0;
    EXPECT_GT(inside, 0);
    EXPECT_EQ(coveredCells(*layer), inside);

    edit->attachBars();
    EXPECT_EQ(coveredCells(*layer), 0);
}

} // namespace
