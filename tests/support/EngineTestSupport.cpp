/*
 * Builds scenes from QML text and gives the engine tests probe objects to put in them.
 * registerTestTypes has to run before a Scene whose snippet uses the engine's or the test's types.
 * The probes act in componentComplete, when QML has set their properties: SpyObserver and
 * TestRenderable attach to their parent, and later engine calls land in their public fields, which
 * the test reads. Failures inside the helpers are reported through gtest expectations, so a null
 * result can still reach the caller.
 */
#include "support/EngineTestSupport.h"

#include "engine/EngineQmlTypes.h"
#include "engine/Viewport.h"

#include <QMetaMethod>
#include <QQmlComponent>
#include <QtQml>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace EngineTest {

void registerTestTypes() {
    OndrixQt3DEngine::registerEngineQmlTypes();
    qmlRegisterType<SpyObserver>("EngineTest", 1, 0, "SpyObserver");
    qmlRegisterType<TestRenderable>("EngineTest", 1, 0, "TestRenderable");
    qmlRegisterType<LiveCounter>("EngineTest", 1, 0, "LiveCounter");
    qmlRegisterType<WorldReader>("EngineTest", 1, 0, "WorldReader");
}

// A target that is unset or no transform leaves `seen` at its default zero vector.
void WorldReader::componentComplete() {
    if (OndrixQt3DEngine::AbstractTransform* transform = transformOf(target)) {
        seen = transform->position();
        // Called for the read itself; the result is dropped, and `seen` was taken before it.
        transform->worldMatrix();
    }
}

SpyObserver::SpyObserver(QObject* parent) : QObject(parent) {}

void SpyObserver::onTransformChanged(uint32_t flags) {
    m_changedFlags |= flags;
    received.append(flags);
    if (onNotified)
        onNotified();
}

TestRenderable::TestRenderable(QObject* parent) : QObject(parent) {}

// The list is chosen by `blended` again, so that flag must not change after completion, or the
// removal goes to a list this object never joined.
TestRenderable::~TestRenderable() {
    if (!m_viewport)
        return;
    if (blended)
        m_viewport->removeBlendedRenderable(this);
    else
        m_viewport->removeRenderable(this);
}

void TestRenderable::componentComplete() {
    // The members tested below are read only after this call; without a viewport or a transform
    // the matching registration is skipped.
    attachToTransform(parent());
    if (m_viewport) {
        // Clears the pointer while the viewport is being destroyed, so a renderable that outlives
        // it does not call into it from its destructor.
        connect(m_viewport, &QObject::destroyed, this, &TestRenderable::viewportDestroyed,
                Qt::DirectConnection);
        if (blended)
            m_viewport->addBlendedRenderable(this);
        else
            m_viewport->addRenderable(this);
    }
    if (m_transform)
        m_transform->addObserver(this);
}

void TestRenderable::onTransformChanged(uint32_t) {
    invalidateViewport();
}

void TestRenderable::render(OndrixQt3DEngine::AbstractCamera* camera) {
    ++renders;
    if (drawOrder)
        drawOrder->append(objectName());
    if (drawing)
        drawing(camera);
}

void TestRenderable::viewportDestroyed() {
    m_viewport = nullptr;
}

Scene::Scene(const QByteArray& qml) : m_engine(std::make_unique<QQmlEngine>()) {
    QQmlComponent component(m_engine.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/EngineTestScene.qml")));
    m_root.reset(component.create());
    EXPECT_TRUE(m_root) << component.errorString().toStdString();
}

// The objects go before the engine that created them, whatever the member order.
Scene::~Scene() {
    m_root.reset();
}

QObject* Scene::find(const char* name) const {
    return findNamed(m_root.get(), name);
}

QObject* findNamed(QObject* root, const char* name) {
    if (!root)
        return nullptr;
    if (root->objectName() == QLatin1String(name))
        return root;
    QObject* found = root->findChild<QObject*>(QLatin1String(name));
    EXPECT_TRUE(found) << "no object named " << name;
    return found;
}

OndrixQt3DEngine::AbstractTransform* transformOf(QObject* object) {
    return qobject_cast<OndrixQt3DEngine::AbstractTransform*>(object);
}

// Connects each signal the object's class adds to one slot without parameters, which fits signals
// of any signature.
SignalLog::SignalLog(QObject* object) {
    const QMetaObject* meta = object->metaObject();
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
    for (int i = 0; i < meta->methodCount(); ++i) {
        // methodCount() includes inherited methods, with QObject's own first, so the index test
        // below leaves those out.
        const QMetaMethod method = meta->method(i);
        // destroyed() and objectNameChanged() are QObject's, not the engine's.
        if (method.methodType() == QMetaMethod::Signal && i >= QObject::staticMetaObject.methodCount())
            connect(object, method, this, slot);
    }
}

// The slot gets no arguments; the name comes from the sender and signal index, which Qt provides
// only while a connected slot is running.
void SignalLog::record() {
    names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
}

Watchdog::Watchdog(int seconds, std::string what) {
    m_thread = std::thread([this, seconds, what = std::move(what)] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate also covers a scope that ends before this thread starts waiting:
        // m_finished is then already true and no wake-up is needed.
        if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
            std::fprintf(stderr, "Watchdog: %s did not finish within %d s\n", what.c_str(), seconds);
            std::fflush(stderr);
            // Ends at once without destructors or exit handlers, which could block on the hung
            // thread.
            std::_Exit(3);
        }
    });
}

// The inner scope releases the mutex before join, because the waiting thread must take it again to
// return.
Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
    m_thread.join();
}

namespace {
template <class Value> std::string text(const Value& value, int count) {
    std::ostringstream out;
    out << "(";
    for (int i = 0; i < count; ++i)
        out << (i ? ", " : "") << value[i];
    out << ")";
    return out.str();
}
} // namespace

::testing::AssertionResult near(const QVector3D& actual, const QVector3D& expected, float tolerance) {
    for (int i = 0; i < 3; ++i) {
        // Written as a negated <= so that NaN, for which every comparison is false, counts as a
        // difference.
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance))
            return ::testing::AssertionFailure() << text(actual, 3) << " != " << text(expected, 3);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult near(const QQuaternion& actual, const QQuaternion& expected, float tolerance) {
    const QVector4D a = actual.toVector4D();
    const QVector4D e = expected.toVector4D();
    bool same = true;
    bool opposite = true;
    for (int i = 0; i < 4; ++i) {
        // Both signs are followed over all four parts: (0, 0, 0, 1) against (0, 0, 0, -1) clears
        // `same` but keeps `opposite`, so it passes. A mix of signs clears both.
        same = same && std::fabs(a[i] - e[i]) <= tolerance;
        opposite = opposite && std::fabs(a[i] + e[i]) <= tolerance;
    }
    if (same || opposite)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(x, y, z, scalar) " << text(a, 4) << " != " << text(e, 4);
}

::testing::AssertionResult near(const QVector2D& actual, const QVector2D& expected, float tolerance) {
    for (int i = 0; i < 2; ++i) {
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance))
            return ::testing::AssertionFailure() << text(actual, 2) << " != " << text(expected, 2);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult near(const QMatrix4x4& actual, const QMatrix4x4& expected, float tolerance) {
    for (int i = 0; i < 16; ++i) {
        if (!(std::fabs(actual.constData()[i] - expected.constData()[i]) <= tolerance))
            return ::testing::AssertionFailure() << "column-major " << text(actual.constData(), 16)
                                                 << " != " << text(expected.constData(), 16);
    }
    return ::testing::AssertionSuccess();
}

} // namespace EngineTest
