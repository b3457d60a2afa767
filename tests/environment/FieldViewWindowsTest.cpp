// The field view's window goes and another one comes, in a real window under Xvfb in both render
// loops: whichever way the window goes, the next window draws its scene whole, and a field view
// shown after it draws its field again. Screenshots (when asked for) go to $ONDRIX_TEST_OUTPUT_DIR.
#include "EnvironmentQtTestSupport.h"
#include "support/QtEventually.h"
#include "support/Screenshots.h"
#include "support/WindowEnds.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

using TestSupport::eventuallyProcessingEvents;

namespace {

// A field view with a map layer in a window of its own, and a window of plain Qt Quick content
// (a red ground, a blue square, text and a picture): what the scene graph draws in merged
// batches, with the glyph cache and the texture atlas.
const char* const kScenes = R"(
import QtQuick 2.12
import QtQuick.Window 2.12
import EnvironmentEditorResourcesConstants 1.0
import "qrc:/EnvironmentRigidEditor"

QtObject {
    property Component field: Window {
        width: 501
        height: 401
        visible: true
        property alias view: fieldView
        RigidFieldEdit {
            id: fieldView
            anchors.fill: parent
            Float4x2dArrayBackground {
                fieldEdit: fieldView
                fragmentShaderPath: EnvironmentEditorResourcesConstants.colorMapShader
                animate: false
                enabled: true
            }
        }
    }
    property Component plain: Window {
        width: 300
        height: 300
        visible: true
        property url picture
        Rectangle {
            anchors.fill: parent
            color: "red"
            Rectangle { x: 10; y: 10; width: 50; height: 50; color: "blue" }
            Text { x: 10; y: 100; text: "The next window draws whole"; font.pixelSize: 20 }
            Image { x: 150; y: 150; source: picture }
        }
    }
}
)";

bool near(const QColor& actual, const QColor& expected) {
    return std::abs(actual.red() - expected.red()) <= 8 && std::abs(actual.green() - expected.green()) <= 8 &&
           std::abs(actual.blue() - expected.blue()) <= 8;
}

// The field fills the middle of its view with its own light colour.
bool showsTheField(const QImage& image) {
    int light = 0;
    for (int y = 100; y < 300; y += 10) {
        for (int x = 200; x < 400; x += 10)
            light += image.pixelColor(x, y).lightness() > 200 ? 1 : 0;
    }
    return light > 200;
}

void saveScreenshot(const QImage& image, const QString& name) {
    EXPECT_TRUE(TestSupport::saveScreenshot(image, name + QStringLiteral(".png")));
}

class FieldViewWindows : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine.loadData(kScenes);
        ASSERT_EQ(m_engine.rootObjects().size(), 1);
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::green);
        m_picture = m_folder.filePath(QStringLiteral("green.png"));
        ASSERT_TRUE(picture.save(m_picture));
    }

    QQuickWindow* create(const char* component) {
        auto* made = m_engine.rootObjects().first()->property(component).value<QQmlComponent*>()->create();
        auto* window = qobject_cast<QQuickWindow*>(made);
        EXPECT_TRUE(window && QTest::qWaitForWindowExposed(window)) << component;
        return window;
    }

    // A field window showing "FenrikX4", drawn.
    QQuickWindow* showField(const QString& screenshot) {
        QQuickWindow* window = create("field");
        window->property("view").value<QObject*>()->setProperty("serializedEnvironment",
                                                                EnvironmentQtTest::fenrikX4Record());
        QImage image;
        EXPECT_TRUE(eventuallyProcessingEvents([&] {
            image = window->grabWindow();
            return showsTheField(image);
        })) << "the field is not drawn";
        saveScreenshot(image, screenshot);
        return window;
    }

    QQmlApplicationEngine m_engine;
    QTemporaryDir m_folder;
    QString m_picture;
};

TEST_F(FieldViewWindows, TheNextWindowDrawsWholeWhicheverWayTheFieldsWindowWent) {
    int round = 0;
    for (const TestSupport::WindowEnd& end : TestSupport::kWindowEnds) {
        SCOPED_TRACE(end.name);
        const QString name = QStringLiteral("field-then-plain-%1").arg(++round);
        std::unique_ptr<QQuickWindow> another = TestSupport::endWindow(showField(name + "-field"), end);
        EXPECT_EQ(another && another->isExposed(), end.anotherStaysOpen);

        std::unique_ptr<QQuickWindow> plain(create("plain"));
        plain->setProperty("picture", QUrl::fromLocalFile(m_picture));
        QImage image;
        EXPECT_TRUE(eventuallyProcessingEvents([&] {
            image = plain->grabWindow();
            return near(image.pixelColor(35, 35), Qt::blue) && near(image.pixelColor(170, 170), Qt::green) &&
                   near(image.pixelColor(250, 250), Qt::red);
        })) << "the next window does not draw its scene";
        saveScreenshot(image, name + "-plain");
        plain.reset();

        // A field view shown after it builds its GL objects again.
        delete showField(name + "-field-again");
    }
}

} // namespace
