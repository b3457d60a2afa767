// The field view's floor picture: "backgroundImage.png" and "backgroundDescription.txt" in the
// program's data folder become a quad of the described width in metres, as high as the
// picture's proportions make it, its centre offset from the field's centre; without the files
// nothing is drawn and nothing is logged.
#include "app/QmlRegistration.h"
#include "environment/ImageFieldBackground.h"
#include "support/QtLogCapture.h"
#include "support/QtTestMain.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <QVector3D>

#include <gtest/gtest.h>

#include <memory>

using OndrixService::ImageFieldBackground;

namespace {

const TestSupport::QtTestSetup kSetup([](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    OndrixService::registerQmlTypes();
    return application;
});

struct FloorPicture {
    bool drawn = false;
    double width = 0;
    double height = 0;
    QVector3D centre;
};

// The field view made as the editor page makes it, and what its floor picture draws.
FloorPicture floorPictureOfAFieldView() {
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/EnvironmentRigidEditor/RigidFieldEdit.qml")));
    std::unique_ptr<QObject> view(component.create());
    EXPECT_TRUE(view) << component.errorString().toStdString();
    if (!view)
        return {};
    auto* picture = view->property("floorPicture").value<QObject*>();
    auto* renderer = view->findChild<QObject*>(QStringLiteral("floorPictureRenderer"));
    auto* quad = view->findChild<QObject*>(QStringLiteral("floorPictureQuad"));
    EXPECT_TRUE(picture && renderer && quad);
    if (!picture || !renderer || !quad)
        return {};
    return {renderer->property("enabled").toBool(), quad->property("width").toDouble(),
            quad->property("height").toDouble(), picture->property("localPosition").value<QVector3D>()};
}

void removeFiles() {
    QFile::remove(ImageFieldBackground::imagePath());
    QFile::remove(ImageFieldBackground::descriptionPath());
}

TEST(FieldViewFloorPicture, AQuadOfTheDescribedWidthAtItsOffset) {
    removeFiles();
    ASSERT_TRUE(QDir().mkpath(ImageFieldBackground::dataFolder()));
    QImage image(2, 1, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(ImageFieldBackground::imagePath(), "PNG"));
    QFile description(ImageFieldBackground::descriptionPath());
    ASSERT_TRUE(description.open(QIODevice::WriteOnly));
    description.write("imageWidth:2.5\r\nimageOffsetX:0.3\r\nimageOffsetY:-0.6\r\n");
    description.close();

    const FloorPicture picture = floorPictureOfAFieldView();
    EXPECT_TRUE(picture.drawn);
    EXPECT_DOUBLE_EQ(picture.width, 2.5);
    // Two pixels by one: half as high as wide.
    EXPECT_DOUBLE_EQ(picture.height, 1.25);
    EXPECT_FLOAT_EQ(picture.centre.x(), 0.3f);
    EXPECT_FLOAT_EQ(picture.centre.y(), -0.6f);
    // Behind the field's maps (0.3) and grid (0.1), in front of its plain colour (0.4).
    EXPECT_GT(picture.centre.z(), 0.3f);
    EXPECT_LT(picture.centre.z(), 0.4f);
    removeFiles();
}

TEST(FieldViewFloorPicture, NothingWithoutBothFiles) {
    removeFiles();
    ASSERT_TRUE(QDir().mkpath(ImageFieldBackground::dataFolder()));
    for (int files = 0; files < 3; ++files) {
        removeFiles();
        // None; the picture alone; the description alone.
        if (files == 1) {
            ASSERT_TRUE(QImage(2, 1, QImage::Format_ARGB32).save(ImageFieldBackground::imagePath(), "PNG"));
        }
        if (files == 2) {
            QFile description(ImageFieldBackground::descriptionPath());
            ASSERT_TRUE(description.open(QIODevice::WriteOnly));
            description.write("imageWidth:2.5\n");
        }
        const auto log = TestSupport::captureQtMessages();
        const FloorPicture picture = floorPictureOfAFieldView();
        EXPECT_FALSE(picture.drawn) << files;
        EXPECT_EQ(picture.width, 0) << files;
        EXPECT_EQ(picture.height, 0) << files;
        EXPECT_TRUE(TestSupport::qtLines(log).isEmpty())
            << files << ": " << TestSupport::qtLines(log).join(" | ").toStdString();
    }
    removeFiles();
}

} // namespace
