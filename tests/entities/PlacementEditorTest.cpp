/*
 * Drives a PlacementEditor through its setters and its serializedPlacement property and checks the
 * pose, the unsaved state and the order of its signals. Setting a position or rotation can mark
 * the pose as changed, while notifySaved or loading a valid record clears that mark. The
 * quaternion is derived from the rotation angles, so it has to follow both edits and loads.
 * SignalLog collects the signals in one list, which makes their order part of what is tested. The
 * clipboard test needs a running GUI application.
 */
#include "entities/PlacementEditor.h"
#include "records/VuntPlacement.h"
#include "shell/RecordBytes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>
#include <gtest/gtest.h>

using namespace Ondrix::Records;
using OndrixService::PlacementEditor;

namespace {

// Records the editor's signals by name, in emission order.
struct SignalLog {
    // The lambdas keep the address of this log, so it must not be copied or moved and must live as
    // long as the editor may emit. Create it after any setup whose signals should not be recorded.
    explicit SignalLog(PlacementEditor& editor) {
        QObject::connect(&editor, &PlacementEditor::vuntPositionChanged, [this] { names << "position"; });
        QObject::connect(&editor, &PlacementEditor::vuntRotationChanged, [this] { names << "rotation"; });
        QObject::connect(&editor, &PlacementEditor::vuntRotationQuatChanged, [this] { names << "quat"; });
        QObject::connect(&editor, &PlacementEditor::serializedPlacementChanged,
                         [this] { names << "serialized"; });
        QObject::connect(&editor, &PlacementEditor::onIsChanged, [this] { names << "isChanged"; });
    }
    QStringList names;
};

TEST(PlacementEditorTest, NewEditor) {
    PlacementEditor editor;
    EXPECT_FALSE(editor.isChanged());
    EXPECT_EQ(editor.vuntPosition(), QVector3D());
    EXPECT_EQ(editor.vuntRotation(), QVector3D());
    EXPECT_TRUE(editor.vuntRotationQuat().isIdentity());
    // An empty placement takes 25 bytes: a version byte and six floats of four bytes, all zero
    // here.
    EXPECT_EQ(editor.serializedPlacement().toByteArray(), QByteArray(25, '\0'));
    // Reads the same value by property name, the way QML reaches it.
    EXPECT_EQ(editor.property("serializedPlacement").toByteArray(), QByteArray(25, '\0'));
}

TEST(PlacementEditorTest, ChangeThreshold) {
    const struct {
        QVector3D position;
        QVector3D rotation;
        bool changed;
    } cases[] = {
        {{0.04f, 0, 0}, {}, true},  // 0.0016
        {{0.03f, 0, 0}, {}, false}, // 0.0009
        {{0.02f, 0.02f, 0.02f}, {}, true}, {{}, {0, 0.03f, 0}, false}, {{}, {0, 90, 0}, true},
    };
    for (const auto& c : cases) {
        PlacementEditor editor;
        SignalLog log(editor);
        editor.setVuntPosition(c.position);
        editor.setVuntRotation(c.rotation);
        EXPECT_EQ(editor.isChanged(), c.changed) << c.position.x() << " " << c.rotation.y();
        // Each setter announces isChanged even when the flag keeps its value, and setting a pose
        // equal to the current one still emits. A rotation also announces the quaternion before
        // isChanged.
        EXPECT_EQ(log.names, (QStringList{"position", "isChanged", "rotation", "quat", "isChanged"}));
        editor.notifySaved();
        EXPECT_FALSE(editor.isChanged());
    }
}

// A turn about one axis cannot reveal the order of the three, so the second part uses a different
// angle on each. The expected vector is turned by 50 degrees about z first, then 30 about x, then
// 40 about y.
TEST(PlacementEditorTest, QuaternionIsYawPitchRoll) {
    PlacementEditor editor;
    editor.setVuntRotation({0, 90, 0});
    EXPECT_TRUE(qFuzzyCompare(editor.vuntRotationQuat(), QQuaternion::fromAxisAndAngle(0, 1, 0, 90)));

    editor.setVuntRotation({30, 40, 50});
    // Compares a rotated vector instead of the quaternions, because q and -q stand for the same
    // rotation.
    const QVector3D rotated = editor.vuntRotationQuat().rotatedVector({1, 0, 0});
    const QVector3D expected =
        QQuaternion::fromAxisAndAngle(0, 1, 0, 40)
            .rotatedVector(
                QQuaternion::fromAxisAndAngle(1, 0, 0, 30)
                    .rotatedVector(QQuaternion::fromAxisAndAngle(0, 0, 1, 50).rotatedVector({1, 0, 0})));
    EXPECT_TRUE(qFuzzyCompare(rotated, expected));
}

TEST(PlacementEditorTest, LoadingARecord) {
    PlacementEditor editor;
    // Leaves an unsaved change before the log is attached, so the load has a changed state to
    // clear.
    editor.setVuntPosition({5, 5, 5});
    SignalLog log(editor);
    const auto record = VuntPlacement::serialize({0.1f, 0.2f, 0.3f}, {1, 2, 3});
    editor.setProperty("serializedPlacement", OndrixService::toQByteArray(record));
    // The edited pose was unsaved: the load also says the editor is unchanged now, and the
    // quaternion follows the loaded rotation.
    EXPECT_EQ(log.names, (QStringList{"position", "rotation", "quat", "serialized", "isChanged"}));
    EXPECT_EQ(editor.vuntPosition(), QVector3D(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(editor.vuntRotation(), QVector3D(1, 2, 3));
    EXPECT_FALSE(editor.isChanged());
    // A second editor given the same angles supplies the expected quaternion, so loading and
    // editing must derive it in the same way.
    PlacementEditor turned;
    turned.setVuntRotation({1, 2, 3});
    EXPECT_EQ(editor.vuntRotationQuat(), turned.vuntRotationQuat());

    // Loading again over an unchanged pose: nothing to say about isChanged.
    log.names.clear();
    editor.setProperty("serializedPlacement", OndrixService::toQByteArray(record));
    EXPECT_EQ(log.names, (QStringList{"position", "rotation", "quat", "serialized"}));
    EXPECT_EQ(OndrixService::toRecordBytes(editor.serializedPlacement().toByteArray()), record);

    // A block that is not a placement changes nothing and emits nothing.
    log.names.clear();
    // The blocks have the right length with a wrong version byte, too few bytes, and no bytes at
    // all.
    for (const QByteArray& bad : {QByteArray(25, '\1'), QByteArray(3, '\0'), QByteArray()}) {
        editor.setSerializedPlacement(bad);
    }
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_EQ(editor.vuntPosition(), QVector3D(0.1f, 0.2f, 0.3f));
}

TEST(PlacementEditorTest, CopyToClipboardLeavesEmptyText) {
    // The text set first makes an emptied clipboard distinguishable from one that was never
    // touched.
    QGuiApplication::clipboard()->setText("before");
    PlacementEditor editor;
    editor.setVuntPosition({1, 2, 3});
    editor.copyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

} // namespace
