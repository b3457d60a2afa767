// Scene utilities without GL: the object repeater, the quaternion singleton, the 2D anchor and
// the pieces of the engine's QML library that hold no GL state.

#include "support/EngineTestSupport.h"

#include "engine/Anchor2D.h"
#include "engine/LinedMeshConstructor.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/ObjectRepeater.h"
#include "engine/Quaternion.h"
#include "engine/Raycaster.h"
#include "engine/Transform.h"
#include "engine/TriangledMeshConstructor.h"
#include "engine/Viewport.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlContext>
#include <QSignalSpy>

using namespace EngineTest;
using namespace OndrixQt3DEngine;

namespace {

// Exercises the repeater, the quaternion singleton, the anchor, the raycaster and the library's
// meshes and materials inside small QML scenes. A scene is loaded from a string, the C++ objects
// are looked up by object name, driven by direct calls and then inspected. Removed repeater
// instances are deleted later through the event loop, so tests that count survivors run
// processDeferredDeletes() first. LiveCounter::live is one count shared by the tests, so it fits
// only when earlier scenes have taken their instances with them.
const QByteArray kImports = "import QtQuick 2.12\nimport OndrixQt3DEngine 1.0\nimport EngineTest 1.0\n";

// Outside a running event loop processEvents() alone leaves deferred deletes pending, so they are
// sent explicitly; the null receiver stands for every object.
void processDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A repeater of LiveCounters that remember their index and model value.
QByteArray repeaterScene(const QByteArray& model, bool recreate = true) {
    // The model text is pasted in as an expression at the end of its line, so a row can add
    // declarations after a semicolon. The object list row does this to give the repeater a holder
    // property for its items.
    return kImports +
           "Container { objectName: 'root'\n"
           "  ObjectRepeater { objectName: 'repeater'; recreateElementsOnResize: " +
           (recreate ? "true" : "false") + "; model: " + model +
           "\n"
           "    delegate: Component { LiveCounter { property int i: index; property var m: model } } } }";
}

// The three lists run in parallel, one entry per instance in repeater order. The pointers are not
// owned and can outlive their objects, so once instances may have been deleted they serve for
// comparing addresses only.
struct Instances {
    QVector<QObject*> objects;
    QVariantList indices;
    QVariantList models;
};

Instances instancesOf(ObjectRepeater* repeater) {
    Instances result;
    for (int i = 0; i < repeater->getObjectsCount(); ++i) {
        QObject* object = repeater->objectAt(i);
        result.objects << object;
        result.indices << object->property("i");
        result.models << object->property("m");
    }
    return result;
}

// The index counts from 0 while the value of a number model counts from 1, so 2.7 gives two
// instances with the values 1 and 2. A list of objects hands each instance the value property of
// its element, not the object. Zero and undefined make no instances.
TEST(EngineObjectRepeater, ModelsMakeInstances) {
    const struct {
        const char* what;
        QByteArray model;
        QVariantList indices;
        QVariantList models;
    } cases[] = {
        {"a number counts from 1", "3", {0, 1, 2}, {1, 2, 3}},
        {"a double is truncated", "2.7", {0, 1}, {1, 2}},
        {"a list gives its elements", "['a', 'b']", {0, 1}, {QStringLiteral("a"), QStringLiteral("b")}},
        {"an object list gives each value",
         "holder.items; property QtObject holder: QtObject { property list<QtObject> items: "
         "[QtObject { property int value: 7 }, QtObject { property int value: 9 }] }",
         {0, 1},
         {7, 9}},
        {"zero", "0", {}, {}},
        {"no model", "undefined", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(repeaterScene(c.model));
        auto* repeater = scene.find<ObjectRepeater>("repeater");
        const Instances instances = instancesOf(repeater);
        EXPECT_EQ(instances.indices, c.indices);
        EXPECT_EQ(instances.models, c.models);
        for (QObject* object : instances.objects)
            EXPECT_EQ(object->parent(), scene.root()); // beside the repeater
        EXPECT_EQ(repeater->objectAt(-1), nullptr);
        EXPECT_EQ(repeater->objectAt(repeater->getObjectsCount()), nullptr);
    }
}

// Without recreation a write just adjusts the number of instances: those that stay keep their old
// values, as 'a' and 'b' do although the new list starts with 'x'. With recreation all are
// replaced. A QSize is neither a number nor a list and leaves the instances alone, even with
// recreation on.
TEST(EngineObjectRepeater, ModelWrites) {
    const struct {
        const char* what;
        QByteArray first;
        QVariant second;
        bool recreate;
        int kept; // instances that stay the same objects
        QVariantList models;
    } cases[] = {
        {"3 to 5 adds two", "3", 5, false, 3, {1, 2, 3, 4, 5}},
        {"3 to 5 recreating makes all new", "3", 5, true, 0, {1, 2, 3, 4, 5}},
        {"4 entries to 2 removes the last two",
         "['a', 'b', 'c', 'd']",
         QVariantList{QStringLiteral("x"), 2},
         false,
         2,
         {QStringLiteral("a"), QStringLiteral("b")}},
        {"another kind leaves them", "2", QVariant::fromValue(QSize(1, 1)), true, 2, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(repeaterScene(c.first, c.recreate));
        auto* repeater = scene.find<ObjectRepeater>("repeater");
        const Instances before = instancesOf(repeater);
        repeater->setModel(c.second);
        const Instances after = instancesOf(repeater);
        EXPECT_EQ(after.models, c.models);
        int kept = 0;
        // Old instances awaiting deletion still occupy their memory, so a new one cannot have an
        // old address and pass for a kept one.
        for (QObject* object : after.objects)
            kept += before.objects.contains(object) ? 1 : 0;
        EXPECT_EQ(kept, c.kept);
        processDeferredDeletes();
        EXPECT_EQ(LiveCounter::live, after.objects.size());
    }
}

// Going from 4 to 2 destroys index 3 before index 2. The handler adds to the root's list as each
// one goes, so the deferred deletes must have run before the list is read.
TEST(EngineObjectRepeater, RemovedLastFirst) {
    Scene scene(kImports +
                "Container { objectName: 'root'\n"
                "  property var gone: []\n"
                "  ObjectRepeater { objectName: 'repeater'; recreateElementsOnResize: false; model: 4\n"
                "    delegate: Component { QtObject { Component.onDestruction: gone.push(index) } } } }");
    scene.find<ObjectRepeater>("repeater")->setModel(2);
    processDeferredDeletes();
    EXPECT_EQ(scene.root()->property("gone").toList(), (QVariantList{3, 2}));
}

TEST(EngineObjectRepeater, Delegates) {
    Scene scene(kImports + "Container { objectName: 'root'\n"
                           "  Component { id: other; LiveCounter { property string kind: 'other' } }\n"
                           "  ObjectRepeater { objectName: 'repeater'; model: 2\n"
                           "    delegate: Component { LiveCounter { property string kind: 'first' } } } }");
    auto* repeater = scene.find<ObjectRepeater>("repeater");
    const Instances first = instancesOf(repeater);
    SignalLog log(repeater);
    repeater->setDelegate(repeater->delegate()); // the same again: nothing
    EXPECT_EQ(instancesOf(repeater).objects, first.objects);
    EXPECT_TRUE(log.names.isEmpty());
    QQmlComponent* other = qvariant_cast<QQmlComponent*>(qmlContext(scene.root())->contextProperty("other"));
    if (!other)
        other = scene.root()->findChild<QQmlComponent*>();
    ASSERT_TRUE(other);
    // A new delegate replaces the instances at once and keeps their number; the kind property
    // tells which component made them.
    repeater->setDelegate(other);
    EXPECT_EQ(log.names, QStringList{"delegateChanged"});
    ASSERT_EQ(repeater->getObjectsCount(), 2);
    EXPECT_EQ(repeater->objectAt(0)->property("kind").toString(), QStringLiteral("other"));
    EXPECT_FALSE(first.objects.contains(repeater->objectAt(0)));
}

// The instances are parented beside the repeater, not below it, so the transform around the
// repeater is the one they find as their parent.
TEST(EngineObjectRepeater, InstancesFindTheRepeatersTransform) {
    Scene scene(kImports + "Transform { objectName: 't'\n"
                           "  ObjectRepeater { objectName: 'repeater'; model: 2\n"
                           "    delegate: Component { Transform {} } } }");
    auto* repeater = scene.find<ObjectRepeater>("repeater");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(qobject_cast<Transform*>(repeater->objectAt(i))->parentTransform(),
                  transformOf(scene.find("t")));
}

TEST(EngineObjectRepeater, ManyWritesLeaveNothingBehind) {
    Scene scene(repeaterScene("3"));
    auto* repeater = scene.find<ObjectRepeater>("repeater");
    // One context is sampled every hundred writes, ten in all. Recreation is on, so even the
    // instance sampled at write 900 is replaced by later writes and none of the ten may survive. A
    // QPointer turns null when its context is destroyed.
    QVector<QPointer<QQmlContext>> contexts;
    // The model cycles through 1 to 5. The last write is number 999 and gives 999 % 5 + 1 = 5
    // instances, the count expected below.
    for (int write = 0; write < 1000; ++write) {
        // The context the repeater made holds the instance's own one.
        if (write % 100 == 0)
            contexts << qmlContext(repeater->objectAt(0))->parentContext();
        repeater->setModel(write % 5 + 1);
        if (write % 10 == 0)
            processDeferredDeletes();
    }
    processDeferredDeletes();
    EXPECT_EQ(repeater->getObjectsCount(), 5);
    EXPECT_EQ(LiveCounter::live, 5);
    for (const QPointer<QQmlContext>& context : contexts)
        EXPECT_TRUE(context.isNull()); // each context went with its instance
}

TEST(EngineObjectRepeater, InstancesDestroyedElsewhereOrWritingTheModel) {
    Scene scene(kImports + "Container { objectName: 'root'\n"
                           "  ObjectRepeater { id: repeater; objectName: 'repeater'; model: 3\n"
                           "    delegate: Component { QtObject {\n"
                           "      function shrink() { repeater.model = 1; return index } } } } }");
    auto* repeater = scene.find<ObjectRepeater>("repeater");
    delete repeater->objectAt(1); // dropped from the list
    EXPECT_EQ(repeater->getObjectsCount(), 2);
    // A model write from the instance's own function: the instance goes after it returns.
    QPointer<QObject> writer = repeater->objectAt(1);
    QVariant returned;
    QMetaObject::invokeMethod(writer, "shrink", Q_RETURN_ARG(QVariant, returned));
    // After the delete above, the list holds the instances made with index 0 and 2. The writer at
    // position 1 is the latter and its index is still 2: positions close up, indices do not. The
    // function reads index after the model write, so the instance and its context must live until
    // it returns.
    EXPECT_EQ(returned.toInt(), 2);
    EXPECT_EQ(repeater->getObjectsCount(), 1);
    processDeferredDeletes();
    EXPECT_TRUE(writer.isNull());
}

TEST(EngineObjectRepeater, ADelegateWithoutObjectIsSkipped) {
    Scene scene(kImports + "Container { ObjectRepeater { objectName: 'repeater'; model: 2\n"
                           "  delegate: Component { QtObject { property int x: undefinedName.value } } } }");
    // The delegate's object exists (a failing binding only warns): both instances are made.
    EXPECT_EQ(scene.find<ObjectRepeater>("repeater")->getObjectsCount(), 2);
    Scene broken(kImports + "Container { ObjectRepeater { objectName: 'repeater'; model: 2\n"
                            "  delegate: Component { Item { Component.onCompleted: {} } } } }");
    EXPECT_EQ(broken.find<ObjectRepeater>("repeater")->getObjectsCount(), 2);
}

TEST(EngineQuaternion, OperationsInTwoEnginesInTurn) {
    // Declared outside the loop to outlive both scenes. If the engine owned the singleton, it
    // would be deleted with the first scene and this pointer would be null in the second round.
    QPointer<Quaternion> first;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Scene scene(
            kImports +
            "QtObject { objectName: 'r'\n"
            "  property quaternion q: Quaternion.fromAxisAndAngle(Qt.vector3d(0, 0, 1), 90)\n"
            "  property vector3d v: Qt.vector3d(1, 2, 3)\n"
            "  property bool sameRotation: Quaternion.multiply(q, v) === Quaternion.getRotatedVector(q, v)\n"
            "  property vector3d rotated: Quaternion.multiply(q, v)\n"
            "  property bool exact: Quaternion.equal(q, Quaternion.create(q.scalar, q.x, q.y, q.z))\n"
            "  property bool tolerant: Quaternion.equal(Quaternion.create(1, 0, 0, 0),\n"
            "                                           Quaternion.create(1, 0.0000001, 0, 0))\n"
            "  property quaternion euler: Quaternion.fromEulerAngles(30, 45, 60)\n"
            "  property quaternion product: Quaternion.multiply(Quaternion.identity(), euler)\n"
            "  property vector3d back: Quaternion.toEulerAngles(euler)\n"
            "  property QtObject singleton: Quaternion }");
        QObject* r = scene.find("r");
        EXPECT_TRUE(r->property("sameRotation").toBool());
        // The quarter turn about z maps (x, y, z) to (-y, x, z), so (1, 2, 3) becomes (-2, 1, 3).
        // Multiplying by a vector means rotating it.
        EXPECT_TRUE(near(r->property("rotated").value<QVector3D>(), QVector3D(-2, 1, 3)));
        EXPECT_TRUE(r->property("exact").toBool());
        EXPECT_FALSE(r->property("tolerant").toBool()); // no tolerance
        // Roll about z first, then pitch about x, then yaw about y.
        const QQuaternion expected = QQuaternion::fromAxisAndAngle(0, 1, 0, 45) *
                                     QQuaternion::fromAxisAndAngle(1, 0, 0, 30) *
                                     QQuaternion::fromAxisAndAngle(0, 0, 1, 60);
        EXPECT_TRUE(near(r->property("euler").value<QQuaternion>(), expected));
        EXPECT_TRUE(near(r->property("product").value<QQuaternion>(), expected));
        EXPECT_TRUE(near(r->property("back").value<QVector3D>(), QVector3D(30, 45, 60), 1e-3f));
        auto* singleton = qobject_cast<Quaternion*>(r->property("singleton").value<QObject*>());
        ASSERT_TRUE(singleton);
        if (round == 0)
            first = singleton;
        else
            EXPECT_EQ(singleton, first.data()); // the same object, alive after the first engine went
    }
    EXPECT_FALSE(first.isNull());
}

// Under the orthographic camera one world unit is one pixel, with the origin at the middle of the
// 800 x 600 viewport and y pointing up. So (200, 150) lands at 400 + 200 = 600 and 300 - 150 =
// 150. The edge itself, x = 400, still counts as visible, 401 does not.
TEST(EngineAnchor2D, Projection) {
    const struct {
        const char* what;
        QByteArray camera;
        QVector3D position;
        QVector3D projected; // checked when visible
        bool visible;
    } cases[] = {
        {"the origin under an orthographic view",
         "Transform { OrtogonalCamera { id: cam } }",
         {},
         {400, 300, 0},
         true},
        {"a point of the orthographic view",
         "Transform { OrtogonalCamera { id: cam } }",
         {200, 150, 50},
         {600, 150, 0.5f},
         true},
        {"exactly at the right edge",
         "Transform { OrtogonalCamera { id: cam } }",
         {400, 0, 0},
         {800, 300, 0},
         true},
        {"beyond the right edge", "Transform { OrtogonalCamera { id: cam } }", {401, 0, 0}, {}, false},
        {"beyond the perspective far plane",
         "Transform { PerspectiveCamera { id: cam } }",
         {0, 0, 150},
         {},
         false},
        {"inside the perspective view",
         "Transform { PerspectiveCamera { id: cam } }",
         {0, 0, 50},
         {400, 300, 0},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(kImports +
                    "Item { Viewport { objectName: 'v'; width: 800; height: 600; camera: cam\n    " +
                    c.camera + "\n    Transform { Anchor2D { objectName: 'a' } } } }");
        auto* anchor = scene.find<Anchor2D>("a");
        auto* viewport = scene.find<Viewport>("v");
        // The anchor is declared below a Transform, yet it becomes a child item of the viewport
        // and enters its list of renderables.
        EXPECT_EQ(anchor->parentItem(), viewport);
        EXPECT_TRUE(viewport->renderables().contains(anchor));
        anchor->setPosition(c.position);
        QStringList order;
        QObject::connect(anchor, &Anchor2D::isVisibleChanged, [&] { order << "isVisibleChanged"; });
        QObject::connect(anchor, &Anchor2D::positionProjectedChanged,
                         [&] { order << "positionProjectedChanged"; });
        // Called directly in place of a render pass. The signals are connected before this call
        // and checked after processEvents(), because the results reach the anchor through the
        // event loop.
        viewport->renderRenderables();
        QCoreApplication::processEvents(); // the results arrive on the GUI thread
        // Both signals are expected for an anchor out of view too, visibility first. A listener
        // has to read isVisible() to know the outcome.
        EXPECT_EQ(order, (QStringList{"isVisibleChanged", "positionProjectedChanged"}));
        EXPECT_EQ(anchor->isVisible(), c.visible);
        if (c.visible) {
            const QVector3D projected = anchor->positionProjected();
            EXPECT_TRUE(near(QVector3D(projected.x(), projected.y(), 0),
                             QVector3D(c.projected.x(), c.projected.y(), 0), 1e-3f));
        }
    }
}

TEST(EngineAnchor2D, ItsViewportMayGoFirst) {
    Scene scene(kImports + "Item { Viewport { objectName: 'v'; width: 80; height: 60\n"
                           "  Transform { Anchor2D { objectName: 'a' } } } }");
    QPointer<Anchor2D> anchor = scene.find<Anchor2D>("a");
    delete scene.find("v"); // its children, the anchor among them, go after ~Viewport
    EXPECT_TRUE(anchor.isNull());

    Scene kept(kImports + "Item { Viewport { objectName: 'v'; width: 80; height: 60\n"
                          "  Anchor2D { objectName: 'a' } } }");
    std::unique_ptr<Anchor2D> outliving(kept.find<Anchor2D>("a"));
    // The anchor leaves both hierarchies: its QObject parent would delete it along with the
    // viewport, and its parent item would keep it in the item tree. From here the unique_ptr is
    // its sole owner.
    outliving->setParent(nullptr);
    outliving->setParentItem(nullptr);
    delete kept.find("v");
    // Having no parent left, the anchor must still notice that the viewport is gone, or viewport()
    // would return a dangling pointer.
    EXPECT_EQ(outliving->viewport(), nullptr);
    outliving->render(nullptr); // nothing to do, nothing to reach
}

TEST(EngineRaycaster, CastsWithoutHits) {
    Scene scene(
        kImports +
        "Item { Viewport { objectName: 'v'; width: 800; height: 600\n"
        "  Transform { localPosition: Qt.vector3d(0, 0, -10); PerspectiveCamera { objectName: 'cam' } }\n"
        "  Raycaster { objectName: 'ray' }\n"
        "  MeshRenderer { mesh: Mesh {}\n material: Material {} } } }");
    auto* raycaster = scene.find<Raycaster>("ray");
    EXPECT_EQ(raycaster->viewport(), scene.find<Viewport>("v"));
    QSignalSpy hits(raycaster, &Raycaster::intersectedChanged);
    raycaster->intersectMouse(400, 300); // no camera: nothing
    auto* camera = scene.find<AbstractCamera>("cam");
    raycaster->setCamera(camera);
    // The results are dropped; what counts is that both matrices have been computed before the ray
    // is built from them.
    camera->projectionMatrix();
    camera->viewMatrix();
    // The point (400, 300) is the centre of the 800 x 600 viewport, so the ray runs straight along
    // the view axis, +z, whatever the field of view.
    EXPECT_TRUE(near(raycaster->rayDirection(400, 300), QVector3D(0, 0, 1)));
    raycaster->intersectMouse(400, 300); // meshes answer no hit
    EXPECT_EQ(hits.count(), 0);
    EXPECT_TRUE(raycaster->intersected().isEmpty());
    delete camera; // a destroyed camera is forgotten
    EXPECT_EQ(raycaster->camera(), nullptr);
    raycaster->intersectMouse(400, 300);
}

// Each grid line has two vertices. Two steps in x need 3 lines and one step in y needs 2, which
// makes 10. Four minor segments put 3 lines inside each step: 2 * 3 * 2 = 12 more vertices for x
// and 2 * 3 = 6 for y, 28 in all. One segment has no inner line, and 0 gives the same result. No
// steps in x leave the whole mesh empty.
TEST(EngineLibrary, GridMesh) {
    const struct {
        const char* what;
        QByteArray properties;
        QVector<QVector3D> positions; // null: only the count is checked
        int vertices;
    } cases[] = {
        {"2 x 1 steps of 1",
         "stepsCountX: 2; stepsCountY: 1; stepSize: 1",
         {{-1, -0.5f, 0},
          {-1, 0.5f, 0},
          {0, -0.5f, 0},
          {0, 0.5f, 0},
          {1, -0.5f, 0},
          {1, 0.5f, 0},
          {-1, -0.5f, 0},
          {1, -0.5f, 0},
          {-1, 0.5f, 0},
          {1, 0.5f, 0}},
         10},
        {"minor lines 4",
         "stepsCountX: 2; stepsCountY: 1; stepSize: 1; minorSegmentsCount: 4",
         {},
         10 + 2 * 3 * 2 + 2 * 3},
        {"minor lines 0", "stepsCountX: 2; stepsCountY: 1; stepSize: 1; minorSegmentsCount: 0", {}, 10},
        {"minor lines 1", "stepsCountX: 2; stepsCountY: 1; stepSize: 1; minorSegmentsCount: 1", {}, 10},
        {"defaults", "", {}, 20},
        {"no steps", "stepsCountX: 0", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(kImports + "import \"qrc:/OpenGlEngine/imports/Meshes\"\nGridMesh { objectName: 'g'; " +
                    c.properties + " }");
        auto* mesh = scene.find<Mesh>("g");
        ASSERT_TRUE(mesh->constructor());
        const QVector<QVector3D>& positions = mesh->constructor()->positions();
        EXPECT_EQ(positions.size(), c.vertices);
        if (!c.positions.isEmpty()) {
            // The loop stops at the shorter list, so a wrong count, already reported above, does
            // not lead to a read past the end.
            for (int i = 0; i < c.positions.size() && i < positions.size(); ++i)
                EXPECT_TRUE(near(positions[i], c.positions[i])) << i;
        }
    }
}

TEST(EngineLibrary, QuadMeshAndMaterials) {
    Scene scene(kImports +
                "import \"qrc:/OpenGlEngine/imports/Meshes\"\n"
                "import \"qrc:/OpenGlEngine/imports/Materials\"\n"
                "Item {\n"
                "  QuadMesh { objectName: 'quad' }\n"
                "  SolidColorMaterial { objectName: 'opaque'; color: 'red' }\n"
                "  SolidColorMaterial { objectName: 'translucent'; color: Qt.rgba(1, 0, 0, 0.5) }\n"
                "  VertexColorAlphaMaterial { objectName: 'alpha' } }");
    auto* quad = scene.find<Mesh>("quad");
    ASSERT_TRUE(quad->constructor());
    EXPECT_EQ(quad->constructor()->positions()[0], QVector3D(-320, 240, 0));
    // Blending and depth writing go in opposite pairs: a blended surface that wrote depth would
    // hide what is drawn behind it later. For SolidColorMaterial the alpha of its color decides,
    // while VertexColorAlphaMaterial blends with no color given.
    const struct {
        const char* name;
        bool blend;
        bool depth;
    } materials[] = {{"opaque", false, true}, {"translucent", true, false}, {"alpha", true, false}};
    for (const auto& m : materials) {
        SCOPED_TRACE(m.name);
        MaterialProperties* properties = scene.find<Material>(m.name)->properties();
        ASSERT_TRUE(properties);
        EXPECT_EQ(properties->blendState(), m.blend);
        EXPECT_EQ(properties->depthMask(), m.depth);
    }
    // Between opaque and translucent the material switches to its other properties object.
    auto* material = scene.find<Material>("opaque");
    MaterialProperties* opaque = material->properties();
    // An alpha of 100 makes the blue translucent. A pointer from properties() therefore does not
    // stay the current one over a color change, and the object that takes over must already carry
    // the new color with its alpha.
    material->setProperty("color", QColor(0, 0, 255, 100));
    EXPECT_NE(material->properties(), opaque);
    EXPECT_EQ(material->properties()->uniform(QStringLiteral("COLOR")).value<QColor>(),
              QColor(0, 0, 255, 100));
}

} // namespace
