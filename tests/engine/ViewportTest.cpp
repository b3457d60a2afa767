// The viewport without GL: its draw lists and their order, repaint requests, property writes and
// what the objects inside it find.

#include "support/EngineTestSupport.h"

#include "engine/AbstractCamera.h"
#include "engine/Transform.h"
#include "engine/Viewport.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <random>

using namespace EngineTest;
using OndrixQt3DEngine::IRenderable;
using OndrixQt3DEngine::Transform;
using OndrixQt3DEngine::Viewport;

namespace {

const QByteArray kImports = "import QtQuick 2.12\nimport OndrixQt3DEngine 1.0\nimport EngineTest 1.0\n";

// Renderables at the given world z in a fresh viewport. A NaN z at an odd index stands for a
// renderable without a transform (added by hand), at an even index for a transform at NaN z.
struct Placed {
    explicit Placed(const QVector<float>& zs, bool blended) {
        for (int i = 0; i < zs.size(); ++i) {
            auto* renderable = new TestRenderable();
            renderable->setObjectName(QString::number(i));
            renderable->blended = blended;
            renderable->drawOrder = &drawOrder;
            renderables.append(renderable);
            if (std::isnan(zs[i]) && i % 2) {
                viewport.addBlendedRenderable(renderable);
                continue;
            }
            auto* transform = new Transform(&viewport);
            transform->componentComplete();
            transform->setLocalPosition(QVector3D(0, 0, zs[i]));
            renderable->setParent(transform);
            renderable->componentComplete();
        }
    }
    ~Placed() {
        for (TestRenderable* renderable : renderables) {
            viewport.removeBlendedRenderable(renderable);
            delete renderable;
        }
    }

    QStringList names(const QVector<IRenderable*>& list) const {
        QStringList result;
        for (IRenderable* r : list)
            result << static_cast<TestRenderable*>(r)->objectName();
        return result;
    }

    Viewport viewport;
    QVector<TestRenderable*> renderables;
    QStringList drawOrder;
};

TEST(EngineViewport, DrawOrder) {
    Placed blended({3, 1, 2}, true);
    EXPECT_EQ(blended.names(blended.viewport.blendedRenderables()), (QStringList{"1", "2", "0"}));
    blended.viewport.renderRenderables();
    EXPECT_EQ(blended.drawOrder, (QStringList{"0", "2", "1"})); // greatest z first

    Placed plain({5, 5, 5}, false);
    plain.viewport.renderRenderables();
    EXPECT_EQ(plain.drawOrder, (QStringList{"2", "1", "0"})); // added first, drawn last

    // A moved transform shows after the next sort.
    blended.renderables[1]->parent()->setProperty("localPosition", QVector3D(0, 0, 9));
    blended.viewport.sortBlendedRenderables();
    EXPECT_EQ(blended.names(blended.viewport.blendedRenderables()), (QStringList{"2", "0", "1"}));
}

TEST(EngineViewport, ListEntries) {
    Viewport viewport;
    TestRenderable a;
    TestRenderable b;
    viewport.addRenderable(&a);
    viewport.addRenderable(&a); // listed twice
    viewport.addRenderable(nullptr);
    EXPECT_EQ(viewport.renderables().size(), 2);
    viewport.removeRenderable(&b); // absent: nothing changes
    viewport.removeBlendedRenderable(&a);
    viewport.removeRenderable(nullptr);
    EXPECT_EQ(viewport.renderables().size(), 2);
    viewport.removeRenderable(&a); // the first occurrence only
    EXPECT_EQ(viewport.renderables(), QVector<IRenderable*>{&a});
    viewport.addBlendedRenderable(nullptr);
    EXPECT_TRUE(viewport.blendedRenderables().isEmpty());
    viewport.deleteTexture(nullptr); // nothing
}

TEST(EngineViewport, BlendedSortIsTotal) {
    // Transforms at NaN z and renderables without a transform among finite ones: the sort must
    // stay well defined (no transform first, ascending z, NaN last).
    std::mt19937 random(7);
    std::uniform_real_distribution<float> z(-50, 50);
    QVector<float> zs;
    for (int i = 0; i < 100; ++i)
        zs.append(i % 7 == 0 ? std::nanf("") : z(random));
    Placed placed(zs, true);
    const QVector<IRenderable*>& sorted = placed.viewport.blendedRenderables();
    ASSERT_EQ(sorted.size(), 100);
    int group = 0;
    float previous = -INFINITY;
    for (IRenderable* renderable : sorted) {
        auto* transform = renderable->transform();
        const float z = transform ? transform->position().z() : 0;
        const int g = !transform ? 0 : std::isnan(z) ? 2 : 1;
        ASSERT_GE(g, group);
        if (g == 1 && group == 1) {
            EXPECT_LE(previous, z);
        }
        group = g;
        previous = z;
    }
    EXPECT_EQ(group, 2);
}

TEST(EngineViewport, RepaintRequests) {
    Viewport viewport;
    QImage target(8, 8, QImage::Format_ARGB32);
    const auto paint = [&] {
        QPainter painter(&target);
        viewport.paint(&painter);
    };
    viewport.setRenderOnDemand(true);
    const int start = viewport.repaintRequests();
    viewport.markDirty();
    viewport.markDirty();
    EXPECT_EQ(viewport.repaintRequests(), start + 1); // coalesced until the paint
    paint();
    viewport.markDirty();
    EXPECT_EQ(viewport.repaintRequests(), start + 2);
    paint();

    viewport.setRenderOnDemand(false);
    const int continuous = viewport.repaintRequests();
    viewport.markDirty(); // ignored
    EXPECT_EQ(viewport.repaintRequests(), continuous);
    paint(); // a continuous viewport asks for its next frame itself
    EXPECT_EQ(viewport.repaintRequests(), continuous + 1);
}

TEST(EngineViewport, PropertyWrites) {
    Scene scene(kImports + "Viewport { objectName: 'v'; OrtogonalCamera { objectName: 'cam' } }");
    auto* viewport = scene.find<Viewport>("v");
    auto* camera = scene.find<OndrixQt3DEngine::AbstractCamera>("cam");
    EXPECT_FALSE(viewport->clearColor().isValid());
    EXPECT_FALSE(viewport->renderOnDemand());
    const struct {
        const char* property;
        QVariant value;
        QStringList signalsEmitted;
        int repaints;
    } writes[] = {
        {"camera", QVariant::fromValue(camera), {"cameraChanged"}, 1},
        {"camera", QVariant::fromValue(camera), {}, 0},
        {"clearColor", QColor(Qt::red), {"clearColorChanged"}, 1},
        {"clearColor", QColor(Qt::red), {}, 0},
        {"renderOnDemand", true, {"renderOnDemandChanged"}, 0},
        {"renderOnDemand", true, {}, 0},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.property);
        SignalLog log(viewport);
        const int before = viewport->repaintRequests();
        ASSERT_TRUE(viewport->setProperty(w.property, w.value));
        QStringList own;
        for (const QString& name : log.names) {
            if (name.endsWith(QLatin1String("cameraChanged")) || name == "clearColorChanged" ||
                name == "renderOnDemandChanged")
                own << name;
        }
        EXPECT_EQ(own, w.signalsEmitted);
        EXPECT_EQ(viewport->repaintRequests() - before, w.repaints);
    }
    EXPECT_EQ(viewport->camera(), camera);
    delete camera;
    EXPECT_EQ(viewport->camera(), nullptr); // a destroyed camera is not drawn with
}

TEST(EngineViewport, WhatObjectsInsideFind) {
    Scene scene(kImports + "Item { Viewport { objectName: 'v'\n"
                           "  Transform { objectName: 't'; OrtogonalCamera { objectName: 'inner' } }\n"
                           "  OrtogonalCamera { objectName: 'direct' }\n"
                           "  TestRenderable { objectName: 'r' } }\n"
                           "  OrtogonalCamera { objectName: 'outside' } }");
    auto* viewport = scene.find<Viewport>("v");
    auto* transform = transformOf(scene.find("t"));
    EXPECT_EQ(scene.find<Transform>("t")->parentTransform(), viewport);
    const struct {
        const char* name;
        OndrixQt3DEngine::AbstractTransform* transform;
        Viewport* viewport;
    } cases[] = {
        {"inner", transform, viewport},
        {"direct", viewport, viewport}, // the viewport is both
        {"outside", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* camera = scene.find<OndrixQt3DEngine::AbstractCamera>(c.name);
        EXPECT_EQ(camera->parentTransform(), c.transform);
        EXPECT_EQ(camera->viewport(), c.viewport);
    }
    EXPECT_EQ(viewport->renderables().size(), 1);
    // The viewport's completion told everything registered with it to recompute: the camera
    // directly inside and the transform.
    EXPECT_EQ(viewport->observerCount(), 3);
}

TEST(EngineViewport, RenderablesLeaveAndForget) {
    auto* viewport = new Viewport();
    {
        TestRenderable leaving;
        leaving.setParent(viewport);
        leaving.componentComplete();
        EXPECT_EQ(viewport->renderables().size(), 1);
        leaving.setParent(nullptr);
    }
    EXPECT_TRUE(viewport->renderables().isEmpty());
    auto* staying = new TestRenderable(viewport);
    staying->componentComplete();
    staying->setParent(nullptr);
    delete viewport; // the renderable forgets it and never calls it again
    EXPECT_EQ(staying->viewport(), nullptr);
    delete staying;
}

} // namespace
