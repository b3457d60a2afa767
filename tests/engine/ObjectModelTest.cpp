// The object model: how scene objects find their transform, the observer list and its lifetime,
// notifications that re-enter the notifying transform, and the container.

#include "support/EngineTestSupport.h"

#include "engine/Container.h"
#include "engine/LPRSTransform.h"
#include "engine/MatrixTransform.h"
#include "engine/Transform.h"

#include <QQmlListReference>

using namespace EngineTest;
using OndrixQt3DEngine::AbstractTransform;
using OndrixQt3DEngine::TransformObserver;

namespace {

// Exercises the link between scene objects and the transform that encloses them. An object looks
// up its chain of parents for the nearest transform and registers there as an observer; a write to
// that transform then calls its observers in the order of registration. The tests change this list
// from outside, from within a running notification, and by destroying either side first, and check
// who is still called and what both sides still refer to. SpyObserver stands for an arbitrary
// observer and records the change values it receives. The last test covers the container, whose
// descendants list refers to objects without owning them.
const QByteArray kImports = "import QtQuick 2.12\nimport OndrixQt3DEngine 1.0\nimport EngineTest 1.0\n";

// The observer part of a scene object.
TransformObserver* observerOf(QObject* object) {
    // Each cast goes to a concrete class and converts to its TransformObserver part. An object of
    // none of the three classes gives null, which callers have to check.
    if (auto* lprs = qobject_cast<OndrixQt3DEngine::LPRSTransform*>(object))
        return lprs;
    if (auto* matrix = qobject_cast<OndrixQt3DEngine::MatrixTransform*>(object))
        return matrix;
    return qobject_cast<SpyObserver*>(object);
}

// The search passes through containers and stops at the first transform of whatever kind. An
// object never finds itself, so a root transform has no parent transform.
TEST(EngineDiscovery, NearestEnclosingTransform) {
    const struct {
        const char* what;
        const char* qml;
        const char* expected; // objectName of the transform found, null for none
    } cases[] = {
        {"a container is walked through",
         "Transform { objectName: 'outer'; Container { Transform { objectName: 'probe' } } }", "outer"},
        {"the nearest of two nested transforms",
         "Transform { objectName: 'outer'; Transform { objectName: 'middle'; SpyObserver { objectName: "
         "'probe' } } "
         "}",
         "middle"},
        {"outside any transform", "Container { Container { Transform { objectName: 'probe' } } }", nullptr},
        {"a root transform finds none", "Transform { objectName: 'probe' }", nullptr},
        {"a matrix transform is a transform",
         "MatrixTransform { objectName: 'outer'; Container { SpyObserver { objectName: 'probe' } } }",
         "outer"},
        {"a look-at transform is a transform",
         "LookAtTransform { objectName: 'outer'; MatrixTransform { objectName: 'probe' } }", "outer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(kImports + c.qml);
        TransformObserver* probe = observerOf(scene.find("probe"));
        ASSERT_TRUE(probe);
        // A null name stands for no transform, so the comparison below then demands a null parent.
        AbstractTransform* expected = c.expected ? transformOf(scene.find(c.expected)) : nullptr;
        EXPECT_EQ(probe->parentTransform(), expected);
        if (expected) {
            // The probe must also be registered, and exactly once. In the nested case this counts
            // the observers of middle; outer has middle as its own observer.
            EXPECT_EQ(expected->observerCount(), 1);
        }
    }
}

// Asks for interfaces by their identifier strings, as qobject_cast does for an interface. A
// Container answers null for the transform identifier; a Transform answers to the identifier and
// to the plain class names.
TEST(EngineDiscovery, OnlyConcreteTransformsAnswerTheIdentifier) {
    Scene scene(kImports + "Container { objectName: 'c'; Transform { objectName: 't' } }");
    EXPECT_EQ(scene.find("c")->qt_metacast("ondrixapp.Qt.AbstractTransform"), nullptr);
    EXPECT_NE(scene.find("t")->qt_metacast("ondrixapp.Qt.AbstractTransform"), nullptr);
    EXPECT_NE(scene.find("t")->qt_metacast("AbstractTransform"), nullptr);
    EXPECT_NE(scene.find("t")->qt_metacast("TransformObserver"), nullptr);
    EXPECT_NE(scene.find("t")->qt_metacast("org.qt-project.Qt.QQmlParserStatus"), nullptr);
}

TEST(EngineObservers, RegistrationsAreCountedEntries) {
    Scene scene(kImports + "Transform { objectName: 't'; SpyObserver { objectName: 'spy' } }");
    auto* transform = transformOf(scene.find("t"));
    auto* spy = scene.find<SpyObserver>("spy");
    // The spy registered itself while the scene was loaded, so this makes two entries. The null
    // after it is ignored.
    transform->addObserver(spy); // a second entry of the same observer
    transform->addObserver(nullptr);
    EXPECT_EQ(transform->observerCount(), 2);

    scene.find("t")->setProperty("localPosition", QVector3D(1, 0, 0));
    // One write calls the observer once per entry, with the same change value both times.
    EXPECT_EQ(spy->received, (QVector<uint32_t>{2, 2}));

    transform->removeObserver(spy); // one removal removes one entry
    transform->removeObserver(nullptr);
    SpyObserver stranger;
    transform->removeObserver(&stranger); // absent: nothing changes
    EXPECT_EQ(transform->observerCount(), 1);
    // Empties the record, so that the next check sees the second write alone.
    spy->received.clear();
    scene.find("t")->setProperty("localPosition", QVector3D(2, 0, 0));
    EXPECT_EQ(spy->received, (QVector<uint32_t>{2}));
}

// A child's handler runs while 'p' is still going through its observers, and either writes 'p'
// again or makes its list longer. The done flag limits each handler to one action, because a
// nested write notifies the same child again. In the first case the nested write comes last, so
// (9, 9, 9) remains; in the second the new Transform registers with 'p', giving two observers.
TEST(EngineObservers, HandlersMayChangeTheNotifyingTransform) {
    const struct {
        const char* what;
        const char* qml; // the transform 'p' is written; its child's handler acts on 'p'
        int observersAfter;
        QVector3D positionAfter;
    } cases[] = {
        {"a handler writes the notifying transform",
         "Transform { id: p; objectName: 'p'\n"
         "  Transform { property bool done: false\n"
         "    onPositionChanged: if (!done) { done = true; p.localPosition = Qt.vector3d(9, 9, 9) } } }",
         1, QVector3D(9, 9, 9)},
        {"a handler adds an observer to the notifying transform",
         "Transform { id: p; objectName: 'p'\n"
         "  Transform { property bool done: false\n"
         "    onPositionChanged: if (!done) { done = true;\n"
         "      Qt.createQmlObject('import OndrixQt3DEngine 1.0; Transform {}', p) } } }",
         2, QVector3D(1, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(kImports + c.qml);
        QObject* notifying = scene.find("p");
        {
            // The scope ends the watchdog right after the write, the one step that could go round
            // without end.
            Watchdog watchdog(20, c.what);
            notifying->setProperty("localPosition", QVector3D(1, 0, 0));
        }
        EXPECT_EQ(transformOf(notifying)->observerCount(), c.observersAfter);
        EXPECT_EQ(notifying->property("localPosition").value<QVector3D>(), c.positionAfter);
    }
}

// The first observer takes the second out of the list while the notification is under way. The
// loop must then neither call the second, which may already be freed memory, nor miss the third,
// which has moved up.
TEST(EngineObservers, AnEntryThatLeftDuringTheNotificationIsSkipped) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed by an earlier observer" : "removed by an earlier observer");
        OndrixQt3DEngine::Transform transform;
        // Called by hand, since no QML engine creates this transform and completes it.
        transform.componentComplete();
        SpyObserver first;
        auto* second = new SpyObserver();
        SpyObserver third;
        QStringList calls;
        first.onNotified = [&] {
            calls << "first";
            if (destroy)
                delete second;
            else
                transform.removeObserver(second);
        };
        second->onNotified = [&] { calls << "second"; };
        third.onNotified = [&] { calls << "third"; };
        // The order of attaching is the order of the calls, so first is certain to act before
        // second has its turn.
        first.attachToTransform(&transform);
        second->attachToTransform(&transform);
        third.attachToTransform(&transform);

        transform.setLocalPosition(QVector3D(1, 0, 0));
        EXPECT_EQ(calls, (QStringList{"first", "third"}));
        // After the destroying round second is a dangling pointer, so its record can be read, and
        // the object deleted, in the other round alone.
        if (!destroy) {
            EXPECT_TRUE(second->received.isEmpty());
            delete second;
        }
        // The next notification runs without it as well.
        calls.clear();
        // The old handler would delete or remove second again, so it is replaced before the next
        // write.
        first.onNotified = [&] { calls << "first"; };
        transform.setLocalPosition(QVector3D(2, 0, 0));
        EXPECT_EQ(calls, (QStringList{"first", "third"}));
    }
}

// When a transform dies first, it has to clear the pointer its observers hold to it; otherwise
// their own destructors would try to leave a list that no longer exists.
TEST(EngineObservers, TransformDestroyedFirst) {
    Scene scene(kImports + "Transform { objectName: 'root'\n"
                           "  Transform { objectName: 'p'; localPosition: Qt.vector3d(0, 0, 5)\n"
                           "    Transform { objectName: 'child'; localPosition: Qt.vector3d(1, 0, 0) }\n"
                           "    SpyObserver { objectName: 'spy' } } }");
    QObject* parentTransform = scene.find("p");
    // Keep the observers alive beyond their transform: take them out of its QObject tree.
    std::unique_ptr<QObject> child(scene.find("child"));
    std::unique_ptr<SpyObserver> spy(scene.find<SpyObserver>("spy"));
    // Without this the parent's destructor would delete both objects, and the unique_ptrs would do
    // so again. Leaving the QObject tree does not change the stored world position, (0, 0, 5) +
    // (1, 0, 0).
    child->setParent(nullptr);
    spy->setParent(nullptr);
    EXPECT_TRUE(near(child->property("position").value<QVector3D>(), QVector3D(1, 0, 5)));

    delete parentTransform;
    EXPECT_EQ(observerOf(child.get())->parentTransform(), nullptr);
    EXPECT_EQ(spy->parentTransform(), nullptr);
    // Without a transform the stored world values stay; local writes still store and signal.
    SignalLog log(child.get());
    child->setProperty("localPosition", QVector3D(3, 0, 0));
    // Both signals are sent although the world position keeps its value, so positionChanged here
    // does not prove a new position.
    EXPECT_EQ(log.names, (QStringList{"localPositionChanged", "positionChanged"}));
    EXPECT_TRUE(near(child->property("position").value<QVector3D>(), QVector3D(1, 0, 5)));
    // Their own destruction no longer reaches the destroyed transform.
    child.reset();
    spy.reset();
}

// A dying observer takes out all its entries, unlike removeObserver, which takes out one. The
// count starts at three, the child and the spy twice, and must reach zero, or the write at the end
// would call a deleted object.
TEST(EngineObservers, ObserverDestroyedFirst) {
    Scene scene(kImports + "Transform { objectName: 'p'\n"
                           "  Transform { objectName: 'child' }\n"
                           "  SpyObserver { objectName: 'spy' } }");
    auto* transform = transformOf(scene.find("p"));
    auto* spy = scene.find<SpyObserver>("spy");
    transform->addObserver(spy); // also a duplicate entry goes with the observer
    EXPECT_EQ(transform->observerCount(), 3);
    delete scene.find("child");
    delete spy;
    EXPECT_EQ(transform->observerCount(), 0);
    scene.find("p")->setProperty("localPosition", QVector3D(1, 1, 1)); // calls nobody
}

TEST(EngineContainer, DescendantsDoNotOwn) {
    Scene scene(kImports + "Container { objectName: 'c'\n"
                           "  property QtObject other: QtObject { objectName: 'other' }\n"
                           "  Container { objectName: 'inner' }\n"
                           "  function take() { descendants = [other] }\n"
                           "  function drop() { descendants = [] } }");
    QObject* container = scene.find("c");
    QObject* inner = scene.find("inner");
    QObject* other = scene.find("other");
    QQmlListReference descendants(container, "descendants");
    // An object held in an ordinary property is not a descendant, so only inner is listed.
    ASSERT_EQ(descendants.count(), 1);
    EXPECT_EQ(descendants.at(0), inner);
    EXPECT_EQ(inner->property("nativeParent").value<QObject*>(), container);

    // Remembered rather than assumed: what counts is that the list assignment leaves the parent as
    // it was.
    QObject* otherParent = other->parent();
    QMetaObject::invokeMethod(container, "take");
    // Assigning a list replaces the old content: inner is gone, otherwise there would be two
    // entries.
    ASSERT_EQ(descendants.count(), 1);
    EXPECT_EQ(descendants.at(0), other);
    EXPECT_EQ(other->parent(), otherParent); // appending does not adopt

    // Tells whether inner has been deleted without touching it. It has already left the list, but
    // is still a child of the container.
    QPointer<QObject> watchedInner = inner;
    QMetaObject::invokeMethod(container, "drop");
    EXPECT_EQ(descendants.count(), 0);
    EXPECT_FALSE(watchedInner.isNull()); // clearing deletes nothing

    // nativeParent reads the parent at the moment of reading.
    inner->setParent(other);
    EXPECT_EQ(inner->property("nativeParent").value<QObject*>(), other);
}

} // namespace
