// World values of the three transform kinds, the change bits their writes send down, and the
// signals they emit. A root Transform without a parent stands for the viewport: its world values
// stay the identity.

#include "support/EngineTestSupport.h"

#include "engine/LookAtTransform.h"
#include "engine/MatrixTransform.h"
#include "engine/Transform.h"

#include <QtMath>

#include <cmath>

using namespace EngineTest;

namespace {

// Loads small scenes from QML strings, writes transform properties by name through Qt's property
// system and compares what comes back: world values, the bits SpyObserver children receive and the
// signal names a SignalLog collects. World values are computed when they are read, so the order of
// reads and writes is part of several tests: a value is read once to have it stored, something
// above it changes, and it is read again. The tests share constants and helpers but no scene.
const QByteArray kImports = "import QtQuick 2.12\nimport OndrixQt3DEngine 1.0\nimport EngineTest 1.0\n";

// The turn about z takes x to y, the turn about x takes y to z. They do not commute, so a product
// in the wrong order gives another rotation and a test can tell.
const QQuaternion kQuarterTurnZ = QQuaternion::fromAxisAndAngle(0, 0, 1, 90);
const QQuaternion kQuarterTurnX = QQuaternion::fromAxisAndAngle(1, 0, 0, 90);

QByteArray qmlQuaternion(const QQuaternion& q) {
    return QByteArray("Qt.quaternion(") + QByteArray::number(q.scalar(), 'g', 9) + ", " +
           QByteArray::number(q.x(), 'g', 9) + ", " + QByteArray::number(q.y(), 'g', 9) + ", " +
           QByteArray::number(q.z(), 'g', 9) + ")";
}

// The read goes through the property's getter, so it can bring a transform's stored values up to
// date; some tests call this for that effect and drop the result. An unknown property name gives a
// zero vector, not a failure.
QVector3D vec(QObject* object, const char* property) {
    return object->property(property).value<QVector3D>();
}

QQuaternion quat(QObject* object, const char* property) {
    return object->property(property).value<QQuaternion>();
}

// Plain new runs no QML completion, so the object stays as it is while QML still assigns initial
// values. The caller owns the result. Names other than the first two give a MatrixTransform, so a
// further type needs its own branch.
QObject* uncompleted(const QByteArray& type) {
    if (type == "Transform")
        return new OndrixQt3DEngine::Transform();
    if (type == "LookAtTransform")
        return new OndrixQt3DEngine::LookAtTransform();
    return new OndrixQt3DEngine::MatrixTransform();
}

// root -> p (at (0, 0, 5), turned 90 degrees about z, scale 2) -> child (local (1, 0, 0),
// turned 90 degrees about x).
QByteArray composedScene() {
    return kImports +
           "Transform { objectName: 'root'\n"
           "  Transform { objectName: 'p'; localPosition: Qt.vector3d(0, 0, 5); localScale: 2\n"
           "    localRotation: " +
           qmlQuaternion(kQuarterTurnZ) +
           "\n"
           "    Transform { objectName: 'child'; localPosition: Qt.vector3d(1, 0, 0)\n"
           "      localRotation: " +
           qmlQuaternion(kQuarterTurnX) + " } } }";
}

TEST(EngineTransform, ComposesWithItsParent) {
    Scene scene(composedScene());
    QObject* child = scene.find("child");
    // The child's (1, 0, 0) is doubled to (2, 0, 0), turned about z to (0, 2, 0) and then moved by
    // (0, 0, 5).
    EXPECT_TRUE(near(vec(child, "position"), QVector3D(0, 2, 5)));
    // The parent's rotation acts after the child's own: P x L, not L x P.
    EXPECT_TRUE(near(quat(child, "rotation"), kQuarterTurnZ * kQuarterTurnX));
    EXPECT_FALSE(near(quat(child, "rotation"), kQuarterTurnX * kQuarterTurnZ));
    EXPECT_FLOAT_EQ(child->property("scale").toFloat(), 2.0f);

    // QMatrix4x4 multiplies each further call on the right, so a point is scaled first, then
    // turned, then moved. For (0, 1, 0) that gives (0, 2, 0), then (0, 0, 2), which the turn about
    // z leaves alone, and at last (0, 2, 7).
    QMatrix4x4 expected;
    expected.translate(0, 2, 5);
    expected.rotate(kQuarterTurnZ * kQuarterTurnX);
    expected.scale(2);
    EXPECT_TRUE(near(transformOf(child)->worldMatrix(), expected));
    // The matrix maps the child's local points as the composed values say.
    EXPECT_TRUE(near(transformOf(child)->worldMatrix().map(QVector3D(0, 1, 0)), QVector3D(0, 2, 7)));
}

TEST(EngineTransform, ChangesReachTheSubtreeLazily) {
    Scene scene(composedScene());
    QObject* parentTransform = scene.find("p");
    QObject* child = scene.find("child");
    // This read makes the child store its world values. Without it the later reads would be first
    // computations and would not show that a write to the parent puts stored values out of date.
    ASSERT_TRUE(near(vec(child, "position"), QVector3D(0, 2, 5)));
    parentTransform->setProperty("localPosition", QVector3D(1, 1, 1));
    EXPECT_TRUE(near(vec(child, "position"), QVector3D(1, 3, 1)));
    parentTransform->setProperty("localScale", 3.0f);
    // The turned offset grows from (0, 2, 0) to (0, 3, 0). It is read through the matrix this
    // time, so both ways to the world position are seen to follow the parent.
    EXPECT_TRUE(near(transformOf(child)->worldMatrix().map(QVector3D()), QVector3D(1, 4, 1)));
    parentTransform->setProperty("localRotation", QQuaternion());
    EXPECT_TRUE(near(vec(child, "position"), QVector3D(4, 1, 1)));
    EXPECT_TRUE(near(quat(child, "rotation"), kQuarterTurnX));
}

// The numbers are bit sets. The value 2 is in every row; the rotation and look-at target rows add
// 1, the scale rows add 4, and the local matrix sends 1 + 2 + 4 = 7. A new target counts like a
// rotation because it turns the transform.
TEST(EngineTransform, WritesSendTheirBits) {
    const struct {
        const char* what;
        const char* transform; // the written object's type; a spy observes it
        const char* property;
        QVariant value;
        uint32_t bits;
    } cases[] = {
        {"local position", "Transform", "localPosition", QVector3D(1, 2, 3), 2},
        {"local rotation", "Transform", "localRotation", QVariant::fromValue(kQuarterTurnZ), 3},
        {"local scale", "Transform", "localScale", 2.0f, 6},
        {"look-at local position", "LookAtTransform", "localPosition", QVector3D(1, 2, 3), 2},
        {"look-at local scale", "LookAtTransform", "localScale", 2.0f, 6},
        {"look-at target", "LookAtTransform", "targetPosition", QVector3D(0, 0, 1), 3},
        {"local matrix", "MatrixTransform", "localMatrix",
         QMatrix4x4(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(kImports + "Transform { " + c.transform +
                    " { objectName: 'written'\n"
                    "  SpyObserver { objectName: 'spy' }\n"
                    "  Transform { SpyObserver { objectName: 'grandchild' } } } }");
        auto* spy = scene.find<SpyObserver>("spy");
        auto* grandchild = scene.find<SpyObserver>("grandchild");
        ASSERT_TRUE(scene.find("written")->setProperty(c.property, c.value));
        // Equality with a one-element list rules out a write that notifies twice, for instance a
        // rotation sent as 2 and then 1 instead of 3.
        EXPECT_EQ(spy->received, QVector<uint32_t>{c.bits});
        // A transform in between passes the bits on unchanged.
        EXPECT_EQ(grandchild->received, QVector<uint32_t>{c.bits});
        // The same value again changes nothing and tells nobody.
        ASSERT_TRUE(scene.find("written")->setProperty(c.property, c.value));
        EXPECT_EQ(spy->received.size(), 1);
    }
}

// Before completion a write announces the written property alone, except on MatrixTransform, which
// emits its four signals in both states. After completion a local write also announces the world
// value it feeds, and a new look-at target announces the turn it causes, local rotation before
// world rotation.
TEST(EngineTransform, SignalsBeforeAndAfterCompletion) {
    const struct {
        const char* what;
        const char* type;
        const char* property;
        QVariant value;
        QStringList before; // while QML assigns the initial values
        QStringList after;
    } cases[] = {
        {"local position",
         "Transform",
         "localPosition",
         QVector3D(1, 0, 0),
         {"localPositionChanged"},
         {"localPositionChanged", "positionChanged"}},
        {"local rotation",
         "Transform",
         "localRotation",
         QVariant::fromValue(kQuarterTurnZ),
         {"localRotationChanged"},
         {"localRotationChanged", "rotationChanged"}},
        {"local scale",
         "Transform",
         "localScale",
         2.0f,
         {"localScaleChanged"},
         {"localScaleChanged", "scaleChanged"}},
        {"world position",
         "Transform",
         "position",
         QVector3D(1, 0, 0),
         {"positionChanged"},
         {"positionChanged"}},
        {"look-at local position",
         "LookAtTransform",
         "localPosition",
         QVector3D(1, 0, 0),
         {"localPositionChanged"},
         {"localPositionChanged", "positionChanged"}},
        {"look-at target",
         "LookAtTransform",
         "targetPosition",
         QVector3D(1, 0, 0),
         {"targetPositionChanged"},
         {"targetPositionChanged", "localRotationChanged", "rotationChanged"}},
        {"look-at up",
         "LookAtTransform",
         "localUp",
         QVector3D(1, 0, 0),
         {"localUpChanged"},
         {"localUpChanged"}},
        {"local matrix",
         "MatrixTransform",
         "localMatrix",
         QMatrix4x4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1),
         {"localMatrixChanged", "positionChanged", "rotationChanged", "scaleChanged"},
         {"localMatrixChanged", "positionChanged", "rotationChanged", "scaleChanged"}},
    };
    for (const auto& c : cases) {
        for (bool completed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (completed ? " after completion" : " before completion"));
            Scene scene(kImports + "Transform { " + c.type + " { objectName: 'probe' } }");
            QObject* probe = scene.find("probe");
            // Declared after the scene so that it is destroyed first. In the other order the
            // scene's root would delete this child and the pointer would delete it again.
            std::unique_ptr<QObject> fresh;
            if (!completed) {
                // A new object that QML has not completed yet.
                fresh.reset(uncompleted(c.type));
                fresh->setParent(scene.root());
                probe = fresh.get();
            }
            SignalLog log(probe);
            ASSERT_TRUE(probe->setProperty(c.property, c.value));
            EXPECT_EQ(log.names, completed ? c.after : c.before);
            log.names.clear();
            ASSERT_TRUE(probe->setProperty(c.property, c.value));
            EXPECT_EQ(log.names, QStringList());
        }
    }
}

// Here the parent is written and the child's signals are logged. Turning or scaling a parent can
// move its children, so positionChanged comes with rotationChanged or scaleChanged, while a plain
// move announces the position alone.
TEST(EngineTransform, ParentChangeSignals) {
    const struct {
        const char* what;
        const char* childType;
        const char* property;
        QVariant value;
        QStringList childSignals;
    } cases[] = {
        {"position", "Transform", "localPosition", QVector3D(1, 0, 0), {"positionChanged"}},
        {"rotation",
         "Transform",
         "localRotation",
         QVariant::fromValue(kQuarterTurnZ),
         {"positionChanged", "rotationChanged"}},
        {"scale", "Transform", "localScale", 2.0f, {"positionChanged", "scaleChanged"}},
        // Signalled even though the child's world values turn out unchanged (it sits at the origin).
        {"look-at child", "LookAtTransform", "localScale", 2.0f, {"positionChanged", "scaleChanged"}},
        {"matrix child is silent",
         "MatrixTransform",
         "localRotation",
         QVariant::fromValue(kQuarterTurnZ),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(kImports + "Transform { Transform { objectName: 'p'; " + c.childType +
                    " { objectName: 'child' } } }");
        SignalLog log(scene.find("child"));
        ASSERT_TRUE(scene.find("p")->setProperty(c.property, c.value));
        EXPECT_EQ(log.names, c.childSignals);
    }
}

// QML completes children before their parents. An object completed between a transform and its
// parent that reads the transform's world values (a renderer sorting its draw list by world z)
// made it compose them with the parent still at the origin, and keep them. Once the parent
// completes, the transform stands where the parent puts it, in values and matrix alike, with
// either kind of parent, in a scene made at once and in an instance a repeater adds later.
TEST(EngineTransform, AChildReadBeforeItsParentCompletesFollowsIt) {
    // Both parents in the table describe this placement. It turns the icon's (0.5, 0, -0.01) to
    // (0, 0.5, -0.01) and moves it to (2, 3.5, -0.01).
    QMatrix4x4 placed;
    placed.translate(2, 3, 0);
    placed.rotate(kQuarterTurnZ);
    const struct {
        const char* what;
        // The text ends without its closing brace, because the reader and the icon are put inside
        // the parent when the scene is assembled.
        QByteArray parent;
    } cases[] = {
        {"transform",
         "Transform { localPosition: Qt.vector3d(2, 3, 0); localRotation: " + qmlQuaternion(kQuarterTurnZ)},
        {"matrix transform",
         "MatrixTransform { localMatrix: Qt.matrix4x4(0, -1, 0, 2, 1, 0, 0, 3, 0, 0, 1, 0, 0, 0, 0, 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Recreation is off so that raising the model from 1 to 2 keeps the first instance and
        // makes just the second one. Index 0 then stands for loading with the scene, index 1 for a
        // later addition.
        Scene scene(
            kImports +
            "Viewport { ObjectRepeater { objectName: 'repeater'; model: 1\n"
            "  recreateElementsOnResize: false; delegate: Component { " +
            c.parent +
            "\n"
            "    WorldReader { objectName: 'reader'; target: icon }\n"
            "    Transform { id: icon; objectName: 'icon'; localPosition: Qt.vector3d(0.5, 0, -0.01)\n"
            "      SpyObserver {} } } } } }");
        ASSERT_TRUE(scene.loaded());
        QObject* repeater = scene.find("repeater");
        repeater->setProperty("model", 2);
        for (int index : {0, 1}) {
            SCOPED_TRACE(index == 0 ? "made with the scene" : "added later");
            QObject* instance = nullptr;
            QMetaObject::invokeMethod(repeater, "objectAt", Q_RETURN_ARG(QObject*, instance),
                                      Q_ARG(int, index));
            ASSERT_NE(instance, nullptr);
            // The early read happened, and saw the parent not yet placed.
            auto* reader = qobject_cast<WorldReader*>(findNamed(instance, "reader"));
            // The lookup starts at the instance, since both instances use the same object names
            // and a search of the whole scene could return the other one.
            ASSERT_NE(reader, nullptr);
            // Seeing the plain local position is the precondition of the test: had the parent been
            // placed already, the values below would be right without any correction.
            EXPECT_TRUE(near(reader->seen, QVector3D(0.5f, 0.0f, -0.01f)));
            QObject* icon = findNamed(instance, "icon");
            const QVector3D expected = placed.map(QVector3D(0.5f, 0.0f, -0.01f));
            EXPECT_TRUE(near(transformOf(icon)->worldMatrix().map(QVector3D()), expected));
            EXPECT_TRUE(near(vec(icon, "position"), expected));
            EXPECT_TRUE(near(quat(icon, "rotation"), kQuarterTurnZ));
        }
    }
}

TEST(EngineTransform, AWrittenWorldValueLastsUntilTheNextChange) {
    Scene scene(kImports + "Transform { Transform { objectName: 'p'; localPosition: Qt.vector3d(0, 0, 5)\n"
                           "  Transform { objectName: 't'; localPosition: Qt.vector3d(1, 0, 0)\n"
                           "    SpyObserver { objectName: 'spy' } } } }");
    QObject* t = scene.find("t");
    ASSERT_TRUE(near(vec(t, "position"), QVector3D(1, 0, 5)));
    t->setProperty("position", QVector3D(7, 7, 7));
    EXPECT_EQ(vec(t, "position"), QVector3D(7, 7, 7));
    EXPECT_EQ(vec(t, "position"), QVector3D(7, 7, 7));               // reading again keeps it
    EXPECT_TRUE(scene.find<SpyObserver>("spy")->received.isEmpty()); // children are not told
    // This move voids the written value. The position is composed anew from the untouched local
    // (1, 0, 0) and the parent's (0, 0, 6), so a position that has to last must be written through
    // localPosition.
    scene.find("p")->setProperty("localPosition", QVector3D(0, 0, 6));
    EXPECT_TRUE(near(vec(t, "position"), QVector3D(1, 0, 6)));
}

TEST(EngineMatrixTransform, ReadsItsWorldValuesFromTheMatrix) {
    QMatrix4x4 turned;
    turned.translate(1, 2, 3);
    turned.rotate(kQuarterTurnZ);
    turned.scale(2);
    QMatrix4x4 collapsed; // first column of zero length
    // The other two columns keep their length of 1. The expected scale of 0 therefore shows that
    // the scale is taken from the first column.
    collapsed(0, 0) = 0;
    collapsed(1, 0) = 0;
    collapsed(2, 0) = 0;
    const struct {
        const char* what;
        QVector3D parentPosition;
        QMatrix4x4 local;
        QVector3D position;
        QQuaternion rotation;
        float scale;
    } cases[] = {
        {"pure translation",
         {},
         QMatrix4x4(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1),
         {1, 2, 3},
         {},
         1},
        {"translation, rotation and scale", {}, turned, {1, 2, 3}, kQuarterTurnZ, 2},
        {"under a moved parent",
         {0, 0, 5},
         QMatrix4x4(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1),
         {1, 2, 8},
         {},
         1},
        {"collapsed first column", {}, collapsed, {0, 0, 0}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(kImports +
                    "Transform { Transform { objectName: 'p'; MatrixTransform { objectName: 'm' } } }");
        scene.find("p")->setProperty("localPosition", c.parentPosition);
        QObject* m = scene.find("m");
        m->setProperty("localMatrix", c.local);
        const QQuaternion rotation = quat(m, "rotation");
        // Making a unit vector of a zero-length column would divide by zero and give NaN. The
        // collapsed row expects the identity instead.
        EXPECT_FALSE(std::isnan(rotation.scalar()) || std::isnan(rotation.x()));
        EXPECT_TRUE(near(vec(m, "position"), c.position));
        EXPECT_TRUE(near(rotation, c.rotation));
        EXPECT_NEAR(m->property("scale").toFloat(), c.scale, 1e-5);
        QMatrix4x4 parentMatrix;
        parentMatrix.translate(c.parentPosition);
        EXPECT_TRUE(near(transformOf(m)->worldMatrix(), parentMatrix * c.local));
    }
}

// World values are composed with those of a parent. This root has none, so the matrix with its
// translation (1, 2, 3) is accepted but does not reach the world values.
TEST(EngineMatrixTransform, WithoutParentKeepsItsStoredWorld) {
    Scene scene(kImports + "MatrixTransform { objectName: 'm' }");
    QObject* m = scene.find("m");
    m->setProperty("localMatrix", QMatrix4x4(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1));
    EXPECT_EQ(vec(m, "position"), QVector3D());
    EXPECT_TRUE(transformOf(m)->worldMatrix().isIdentity());
}

TEST(EngineLookAtTransform, LooksAtItsTarget) {
    const QVector3D z(0, 0, 1);
    // A target at the transform's own position gives no direction, and the identity is expected.
    // Straight above or below, the direction is parallel to the y axis and leaves the turn about
    // it open, so the shortest rotation from z is expected. For a target behind, a half turn about
    // y keeps the up axis pointing up.
    const struct {
        const char* what;
        QVector3D position;
        QVector3D target;
        QQuaternion expected;
    } cases[] = {
        {"target at its own position", {1, 2, 3}, {1, 2, 3}, {}},
        {"target ahead", {0, 0, 0}, {0, 0, 4}, {}},
        {"target straight above", {0, 0, 0}, {0, 5, 0}, QQuaternion::rotationTo(z, {0, 1, 0})},
        {"target straight below", {1, 1, 1}, {1, -3, 1}, QQuaternion::rotationTo(z, {0, -1, 0})},
        {"target to the right", {0, 0, 0}, {3, 0, 0}, QQuaternion::fromAxisAndAngle(0, 1, 0, 90)},
        {"target behind", {0, 0, 0}, {0, 0, -2}, QQuaternion::fromAxisAndAngle(0, 1, 0, 180)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(kImports + "Transform { LookAtTransform { objectName: 'l' } }");
        QObject* l = scene.find("l");
        l->setProperty("localPosition", c.position);
        l->setProperty("targetPosition", c.target);
        // This read does more than check: a look-at transform renews its rotation when its
        // position or world matrix is read, and the rotation read below relies on that.
        ASSERT_TRUE(near(vec(l, "position"), c.position));
        const QQuaternion rotation = quat(l, "rotation");
        EXPECT_TRUE(near(rotation, c.expected));
        EXPECT_TRUE(near(quat(l, "localRotation"), rotation));
    }
}

TEST(EngineLookAtTransform, KeepsTheTurnedUpAxisVertical) {
    Scene scene(kImports +
                "Transform { LookAtTransform { objectName: 'l'; targetPosition: Qt.vector3d(2, 3, 1) } }");
    QObject* l = scene.find("l");
    vec(l, "position");
    const QQuaternion rotation = quat(l, "rotation");
    const QVector3D direction = QVector3D(2, 3, 1).normalized();
    EXPECT_TRUE(near(rotation.rotatedVector(QVector3D(0, 0, 1)), direction));
    const QVector3D up = rotation.rotatedVector(QVector3D(0, 1, 0));
    // This vector is horizontal and at a right angle to the line of sight; for (2, 3, 1) it points
    // along (-1, 0, 2). An up axis perpendicular to it has no roll. One that is upside down would
    // pass too, hence the check on the sign of y.
    const QVector3D right = QVector3D::crossProduct(direction, QVector3D(0, 1, 0));
    EXPECT_NEAR(QVector3D::dotProduct(up, right), 0.0f, 1e-5);
    EXPECT_GT(up.y(), 0.0f);
}

TEST(EngineLookAtTransform, RotationStaysStaleUntilThePositionIsRead) {
    for (bool readMatrix : {false, true}) {
        SCOPED_TRACE(readMatrix ? "world matrix read" : "position read");
        Scene scene(kImports +
                    "Transform { Transform { objectName: 'p'\n"
                    "  LookAtTransform { objectName: 'l'; targetPosition: Qt.vector3d(0, 0, 10) } } }");
        QObject* l = scene.find("l");
        vec(l, "position");
        ASSERT_TRUE(near(quat(l, "rotation"), QQuaternion()));
        scene.find("p")->setProperty("localPosition", QVector3D(0, 10, 0));
        // Reading the rotation does not renew it. Code that wants the current look has to read the
        // position or the world matrix first; the loop shows that either is enough.
        EXPECT_TRUE(near(quat(l, "rotation"), QQuaternion())); // still the previous look
        if (readMatrix)
            transformOf(l)->worldMatrix();
        else
            vec(l, "position");
        const QVector3D direction = QVector3D(0, -10, 10).normalized();
        EXPECT_TRUE(near(quat(l, "rotation").rotatedVector(QVector3D(0, 0, 1)), direction));
    }
}

TEST(EngineLookAtTransform, LocalUpChangesNothing) {
    Scene scene(kImports +
                "Transform { LookAtTransform { objectName: 'l'; targetPosition: Qt.vector3d(2, 3, 1)\n"
                "  SpyObserver { objectName: 'spy' } } }");
    QObject* l = scene.find("l");
    vec(l, "position");
    const QQuaternion before = quat(l, "rotation");
    l->setProperty("localUp", QVector3D(1, 0, 0));
    // Without this read an unchanged rotation would prove nothing, since the rotation property
    // gives back the stored look until the position or matrix is read.
    vec(l, "position");
    EXPECT_EQ(quat(l, "rotation"), before);
    EXPECT_TRUE(scene.find<SpyObserver>("spy")->received.isEmpty());
}

} // namespace
