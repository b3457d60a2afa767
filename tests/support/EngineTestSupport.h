#pragma once

// Helpers of the engine tests: scenes from QML snippets, an observer that records what it hears,
// a log of signals in emission order, and tolerant comparisons.

#include "engine/AbstractTransform.h"
#include "engine/IRenderable.h"
#include "engine/TransformObserver.h"
#include "engine/ViewportInvalidater.h"
#include "support/QtLogCapture.h"

#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QQuaternion>
#include <QStringList>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace EngineTest {

// Registers the engine's types ("OndrixQt3DEngine" 1.0) and the test types ("EngineTest" 1.0).
void registerTestTypes();

// An observer usable from QML ("SpyObserver" of "EngineTest" 1.0): it finds its transform when
// completed, like the engine's own observers, and records every notification's bits.
class SpyObserver : public QObject, public OndrixQt3DEngine::TransformObserver, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

public:
    explicit SpyObserver(QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override { attachToTransform(parent()); }
    void onTransformChanged(uint32_t flags) override;

    QVector<uint32_t> received;
    // Runs after recording, inside the notification.
    std::function<void()> onNotified;
};

// A renderable usable from QML ("TestRenderable" of "EngineTest" 1.0): it finds its viewport and
// transform when completed, joins the viewport's plain list (or the blended one when `blended`
// is set), records its calls, and runs `drawing` (if set) inside render.
class TestRenderable : public QObject,
                       public OndrixQt3DEngine::ViewportInvalidater,
                       public OndrixQt3DEngine::IRenderable,
                       public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus OndrixQt3DEngine::IRenderable)
    Q_PROPERTY(bool blended MEMBER blended)

public:
    explicit TestRenderable(QObject* parent = nullptr);
    ~TestRenderable() override;

    void classBegin() override {}
    void componentComplete() override;
    void onTransformChanged(uint32_t flags) override;
    void render(OndrixQt3DEngine::AbstractCamera* camera) override;
    OndrixQt3DEngine::AbstractTransform* transform() override { return m_transform; }
    OndrixQt3DEngine::Mesh* mesh() override { return nullptr; }

    bool blended = false;
    std::atomic<int> renders{0};
    std::function<void(OndrixQt3DEngine::AbstractCamera*)> drawing;
    // Appended to by render: objectName of each renderable in drawing order (shared log).
    QStringList* drawOrder = nullptr;

private slots:
    void viewportDestroyed();
};

// Reads the world values of its `target` transform when it is completed ("WorldReader" of
// "EngineTest" 1.0), as a renderer that sorts its draw list then would: QML completes it after
// the objects declared after it and before its parent.
class WorldReader : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* target MEMBER target)

public:
    explicit WorldReader(QObject* parent = nullptr) : QObject(parent) {}

    void classBegin() override {}
    void componentComplete() override;

    QObject* target = nullptr;
    // What the target's world position read then.
    QVector3D seen;
};

// Counts the live objects of its type ("LiveCounter" of "EngineTest" 1.0).
class LiveCounter : public QObject {
    Q_OBJECT

public:
    explicit LiveCounter(QObject* parent = nullptr) : QObject(parent) { ++live; }
    ~LiveCounter() override { --live; }
    static inline int live = 0;
};

// A QML scene made from a snippet; fails the test when the snippet does not load.
class Scene {
public:
    explicit Scene(const QByteArray& qml);
    ~Scene();
    QObject* root() const { return m_root.get(); }
    // The object named `name` (objectName) in the scene; fails the test when missing.
    QObject* find(const char* name) const;
    template <class T> T* find(const char* name) const { return qobject_cast<T*>(find(name)); }
    bool loaded() const { return m_root != nullptr; }

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;
};

// `root` or the object below it named `name` (objectName); fails the test when missing.
QObject* findNamed(QObject* root, const char* name);

// The transform part of a scene object, null when it is none.
OndrixQt3DEngine::AbstractTransform* transformOf(QObject* object);

// Names of the signals `object` emits, in emission order.
class SignalLog : public QObject {
    Q_OBJECT

public:
    explicit SignalLog(QObject* object);
    QStringList names;

private slots:
    void record();
};

// Ends the process when the guarded scope does not finish in time: a hang in a test must fail
// it, not stall the run.
class Watchdog {
public:
    explicit Watchdog(int seconds, std::string what);
    ~Watchdog();

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

::testing::AssertionResult near(const QVector3D& actual, const QVector3D& expected, float tolerance = 1e-5f);
// Quaternions q and -q are the same rotation; both are accepted.
::testing::AssertionResult near(const QQuaternion& actual, const QQuaternion& expected,
                                float tolerance = 1e-5f);
::testing::AssertionResult near(const QVector2D& actual, const QVector2D& expected, float tolerance = 1e-6f);
::testing::AssertionResult near(const QMatrix4x4& actual, const QMatrix4x4& expected,
                                float tolerance = 1e-5f);

} // namespace EngineTest
