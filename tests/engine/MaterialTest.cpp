// Materials, renderers and textures without GL: uniform dispatch through a recording sink, the
// list a renderer joins, picking identities, texture constructors and the QML registrations.

#include "support/EngineTestSupport.h"

#include "engine/Material.h"
#include "engine/MaterialProperties.h"
#include "engine/MeshRenderer.h"
#include "engine/OGLTexture.h"
#include "engine/PickingMeshRenderer.h"
#include "engine/TextureUpload.h"
#include "engine/Viewport.h"

#include <QOpenGLContext>
#include <QPointer>
#include <QQmlComponent>
#include <QQuaternion>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace EngineTest;
using namespace OndrixQt3DEngine;

namespace {

const QByteArray kImports = "import QtQuick 2.12\nimport OndrixQt3DEngine 1.0\nimport EngineTest 1.0\n";

// Records what the properties set, one line per call, by uniform name.
class RecordingSink : public UniformSink {
public:
    int location(const QString& name) override {
        if (!m_locations.contains(name))
            m_locations.insert(name, m_locations.size());
        return m_locations.value(name);
    }
    void setInt(int location, int value) override { record(location, QStringLiteral("int %1").arg(value)); }
    void setUInt(int location, uint32_t value) override {
        record(location, QStringLiteral("uint %1").arg(value));
    }
    void setFloat(int location, float value) override {
        record(location, QStringLiteral("float %1").arg(value));
    }
    void setVector(int location, const QVector2D& v) override {
        record(location, QStringLiteral("vec2 %1 %2").arg(v.x()).arg(v.y()));
    }
    void setVector(int location, const QVector3D& v) override {
        record(location, QStringLiteral("vec3 %1 %2 %3").arg(v.x()).arg(v.y()).arg(v.z()));
    }
    void setVector(int location, const QVector4D& v) override {
        record(location, QStringLiteral("vec4 %1 %2 %3 %4").arg(v.x()).arg(v.y()).arg(v.z()).arg(v.w()));
    }
    void setMatrix(int location, const QMatrix4x4& m) override {
        record(location, QStringLiteral("mat4 %1").arg(m(0, 3)));
    }
    // A texture named "unfilled" stands for one without anything to bind.
    bool bindTexture(OGLTexture* texture, int location, uint32_t unit) override {
        if (texture->objectName() == QLatin1String("unfilled"))
            return false;
        record(location, QStringLiteral("texture %1 unit %2").arg(texture->objectName()).arg(unit));
        return true;
    }
    void bindNoTexture(int location, uint32_t unit, uint32_t target) override {
        record(location, QStringLiteral("no texture unit %1 target %2").arg(unit).arg(target, 0, 16));
    }
    QStringList calls;

private:
    void record(int location, const QString& what) { calls << m_locations.key(location) + ": " + what; }
    QMap<QString, int> m_locations;
};

constexpr uint32_t kFloat = 0x1406;
constexpr uint32_t kInt = 0x1404;
constexpr uint32_t kBool = 0x8B56;
constexpr uint32_t kUnsigned = 0x1405;

TEST(EngineMaterialProperties, Defaults) {
    MaterialProperties properties;
    EXPECT_FALSE(properties.blendState());
    EXPECT_TRUE(properties.depthMask());
    EXPECT_TRUE(properties.cullFaceState());
    EXPECT_TRUE(properties.isBackFaceCulling());
    EXPECT_TRUE(properties.textures().isEmpty());
    properties.setCullFaceEnabled(true, false)->setBlendState(true)->setDepthMask(false);
    EXPECT_FALSE(properties.isBackFaceCulling());
    EXPECT_TRUE(properties.blendState());
    EXPECT_FALSE(properties.depthMask());
}

TEST(EngineMaterialProperties, UniformsGoByTheDeclaredType) {
    const struct {
        const char* what;
        QVariant value;
        uint32_t declared; // 0: the program lacks the name
        QString call;      // empty: nothing is set
    } cases[] = {
        {"whole number into a float", 1, kFloat, "float 1"},
        {"zero into a float", 0, kFloat, "float 0"},
        {"whole number into an int", 3, kInt, "int 3"},
        {"boolean into a float", true, kFloat, "float 1"},
        {"boolean into a bool", true, kBool, "int 1"},
        {"double into a float", 2.5, kFloat, "float 2.5"},
        {"double into an int", 2.0, kInt, "int 2"},
        {"unsigned into an unsigned", 7u, kUnsigned, "uint 7"},
        {"whole number into an unsigned", 7, kUnsigned, "uint 7"},
        {"int, type unknown", 4, 0, "int 4"},
        {"double, type unknown", 0.25, 0, "float 0.25"},
        {"boolean, type unknown", false, 0, "int 0"},
        {"colour name", QStringLiteral("red"), 0, "vec4 1 0 0 1"},
        {"colour", QColor(0, 0, 255, 0), 0, "vec4 0 0 1 0"},
        {"single-precision float", QVariant(1.5f), kFloat, ""},
        {"vector 2", QVector2D(1, 2), 0, "vec2 1 2"},
        {"vector 3", QVector3D(1, 2, 3), 0, "vec3 1 2 3"},
        {"vector 4", QVector4D(1, 2, 3, 4), 0, "vec4 1 2 3 4"},
        {"matrix", QMatrix4x4(1, 0, 0, 9, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 0, "mat4 9"},
        {"something else", QVariant::fromValue(QSize(1, 2)), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MaterialProperties properties;
        properties.setUniform(QStringLiteral("u"), c.value);
        RecordingSink sink;
        UniformTypes types;
        if (c.declared)
            types.insert("u", c.declared);
        properties.applyUniforms(sink, types);
        EXPECT_EQ(sink.calls, c.call.isEmpty() ? QStringList() : QStringList{"u: " + c.call});
    }
}

TEST(EngineMaterialProperties, TexturesByName) {
    MaterialProperties properties;
    OGLTexture texture;
    texture.setObjectName(QStringLiteral("t"));
    OGLTexture map;
    map.setObjectName(QStringLiteral("m"));
    properties.setUniform(QStringLiteral("map"), QVariant::fromValue(&map));
    for (int i = 0; i < 100; ++i)
        properties.setUniform(QStringLiteral("TEXTURE"), QVariant::fromValue(&texture));
    properties.setUniform(QStringLiteral("alpha"), 1);
    EXPECT_EQ(properties.textures().size(), 2); // one per name, however often it is set
    RecordingSink sink;
    properties.applyUniforms(sink, {});
    // Capital letters sort first: TEXTURE takes unit 0, map unit 1.
    EXPECT_EQ(sink.calls,
              (QStringList{"alpha: int 1", "TEXTURE: texture t unit 0", "map: texture m unit 1"}));

    // A destroyed texture is skipped; a name written with another value is no texture any more.
    {
        auto* gone = new OGLTexture();
        properties.setUniform(QStringLiteral("TEXTURE"), QVariant::fromValue(gone));
        delete gone;
    }
    properties.setUniform(QStringLiteral("map"), 2.0);
    properties.setUniform(QStringLiteral("nothing"), QVariant::fromValue<QObject*>(nullptr));
    EXPECT_TRUE(properties.textures().isEmpty());
    RecordingSink second;
    properties.applyUniforms(second, {});
    EXPECT_EQ(second.calls, (QStringList{"alpha: int 1", "map: float 2"}));
    properties.release(); // nothing bound, nothing released
}

TEST(EngineMaterialProperties, SamplersWithoutATextureGetNone) {
    constexpr uint32_t kSampler2D = 0x8B5E;
    constexpr uint32_t kSamplerCube = 0x8B60;
    OGLTexture texture;
    texture.setObjectName(QStringLiteral("t"));
    OGLTexture unfilled;
    unfilled.setObjectName(QStringLiteral("unfilled"));
    const struct {
        const char* what;
        QVariant value; // of "TEXTURE"; invalid: not set
        QStringList calls;
    } cases[] = {
        {"a texture",
         QVariant::fromValue(&texture),
         {"TEXTURE: texture t unit 0", "cube: no texture unit 1 target 8513",
          "map: no texture unit 2 target de1"}},
        {"never set",
         QVariant(),
         {"TEXTURE: no texture unit 0 target de1", "cube: no texture unit 1 target 8513",
          "map: no texture unit 2 target de1"}},
        {"null",
         QVariant::fromValue<QObject*>(nullptr),
         {"TEXTURE: no texture unit 0 target de1", "cube: no texture unit 1 target 8513",
          "map: no texture unit 2 target de1"}},
        {"nothing to bind yet",
         QVariant::fromValue(&unfilled),
         {"TEXTURE: no texture unit 0 target de1", "cube: no texture unit 1 target 8513",
          "map: no texture unit 2 target de1"}},
    };
    const UniformTypes types{
        {"TEXTURE", kSampler2D}, {"map", kSampler2D}, {"cube", kSamplerCube}, {"alpha", kFloat}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MaterialProperties properties;
        if (c.value.isValid())
            properties.setUniform(QStringLiteral("TEXTURE"), c.value);
        RecordingSink sink;
        properties.applyUniforms(sink, types);
        EXPECT_EQ(sink.calls, c.calls);
        properties.release();
    }
}

TEST(EngineMaterial, PropertiesSignalEveryWrite) {
    Material material;
    QSignalSpy changed(&material, &Material::propertiesChanged);
    QPointer<MaterialProperties> made = material.newMaterialProperties();
    EXPECT_EQ(made->parent(), &material);
    EXPECT_EQ(material.properties(), nullptr);
    material.setProperties(made);
    material.setProperties(made);
    EXPECT_EQ(changed.count(), 2);
    material.setProperties(nullptr); // the replaced one stays the material's child
    EXPECT_FALSE(made.isNull());
    EXPECT_EQ(material.program(), nullptr); // no shader
}

QByteArray rendererScene(const char* blend, const char* rendererType = "MeshRenderer") {
    return kImports +
           "Item { Viewport { objectName: 'v'\n"
           "  Material { id: material; properties: newMaterialProperties().setBlendState(" +
           blend + ") }\n  Mesh { id: mesh }\n  " + rendererType +
           " { objectName: 'r'; material: material; mesh: mesh } } }";
}

// Blended renderers are drawn far to near: the list follows their transforms' world z, also after
// a transform moves, without anyone asking for a sort.
TEST(EngineMeshRenderer, TheBlendedListFollowsMovedTransforms) {
    Scene scene(kImports +
                "Item { Viewport { objectName: 'v'\n"
                "  Material { id: material; properties: newMaterialProperties().setBlendState(true) }\n"
                "  Mesh { id: mesh }\n"
                "  Transform { objectName: 't0'; localPosition: Qt.vector3d(0, 0, 3)\n"
                "    MeshRenderer { objectName: 'r0'; material: material; mesh: mesh } }\n"
                "  Transform { objectName: 't1'; localPosition: Qt.vector3d(0, 0, 1)\n"
                "    MeshRenderer { objectName: 'r1'; material: material; mesh: mesh } }\n"
                "  Transform { objectName: 't2'; localPosition: Qt.vector3d(0, 0, 2)\n"
                "    MeshRenderer { objectName: 'r2'; material: material; mesh: mesh } } } }");
    auto* viewport = scene.find<Viewport>("v");
    const auto order = [&] {
        QStringList names;
        for (IRenderable* renderable : viewport->blendedRenderables())
            names << dynamic_cast<QObject*>(renderable)->objectName();
        return names;
    };
    EXPECT_EQ(order(), (QStringList{"r1", "r2", "r0"}));
    scene.find("t1")->setProperty("localPosition", QVector3D(0, 0, 9));
    EXPECT_EQ(order(), (QStringList{"r2", "r0", "r1"}));
}

// The blended list is sorted once however many moves came before it is read, and only when they
// put it out of order: a plain renderer's move, a blended one's turn, or a move that keeps the
// order sort nothing.
TEST(EngineMeshRenderer, TheBlendedListIsSortedOnlyWhenOutOfOrder) {
    Scene scene(kImports +
                "Item { Viewport { objectName: 'v'\n"
                "  Material { id: blended; properties: newMaterialProperties().setBlendState(true) }\n"
                "  Material { id: plain; properties: newMaterialProperties() }\n"
                "  Mesh { id: mesh }\n"
                "  Transform { objectName: 't0'; localPosition: Qt.vector3d(0, 0, 3)\n"
                "    MeshRenderer { objectName: 'r0'; material: blended; mesh: mesh } }\n"
                "  Transform { objectName: 't1'; localPosition: Qt.vector3d(0, 0, 1)\n"
                "    MeshRenderer { objectName: 'r1'; material: blended; mesh: mesh } }\n"
                "  Transform { objectName: 't2'; localPosition: Qt.vector3d(0, 0, 2)\n"
                "    MeshRenderer { objectName: 'r2'; material: blended; mesh: mesh } }\n"
                "  Transform { objectName: 'tp'; MeshRenderer { material: plain; mesh: mesh } } } }");
    auto* viewport = scene.find<Viewport>("v");
    const auto order = [&] {
        QStringList names;
        for (IRenderable* renderable : viewport->blendedRenderables())
            names << dynamic_cast<QObject*>(renderable)->objectName();
        return names;
    };
    ASSERT_EQ(order(), (QStringList{"r1", "r2", "r0"}));
    const struct {
        const char* what;
        std::function<void()> change;
        QStringList order;
        int sorts;
    } steps[] = {
        {"the plain renderer moved",
         [&] { scene.find("tp")->setProperty("localPosition", QVector3D(0, 0, 9)); },
         {"r1", "r2", "r0"},
         0},
        {"a blended renderer turned",
         [&] { scene.find("t2")->setProperty("localRotation", QQuaternion::fromAxisAndAngle(0, 0, 1, 90)); },
         {"r1", "r2", "r0"},
         0},
        {"a move that keeps the order",
         [&] { scene.find("t0")->setProperty("localPosition", QVector3D(5, 0, 2.5f)); },
         {"r1", "r2", "r0"},
         0},
        {"a hundred moves, the last out of order",
         [&] {
             for (int i = 0; i < 100; ++i)
                 scene.find("t1")->setProperty("localPosition", QVector3D(0, 0, 1.0f + 0.02f * float(i)));
         },
         {"r2", "r0", "r1"},
         1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const int sorts = viewport->blendedSorts();
        step.change();
        EXPECT_EQ(order(), step.order);
        EXPECT_EQ(order(), step.order); // read again: nothing new
        EXPECT_EQ(viewport->blendedSorts() - sorts, step.sorts);
    }
}

TEST(EngineMeshRenderer, TheListFollowsTheBlendState) {
    for (bool blend : {false, true}) {
        SCOPED_TRACE(blend ? "blended" : "plain");
        Scene scene(rendererScene(blend ? "true" : "false"));
        auto* viewport = scene.find<Viewport>("v");
        auto* renderer = scene.find<MeshRenderer>("r");
        EXPECT_EQ(renderer->blended(), blend);
        EXPECT_EQ(viewport->renderables().size(), blend ? 0 : 1);
        EXPECT_EQ(viewport->blendedRenderables().size(), blend ? 1 : 0);
        delete renderer; // leaves its list
        EXPECT_TRUE(viewport->renderables().isEmpty() && viewport->blendedRenderables().isEmpty());
    }
}

TEST(EngineMeshRenderer, OnlyMaterialsAndMeshesAreTaken) {
    Scene scene(rendererScene("false"));
    auto* renderer = scene.find<MeshRenderer>("r");
    QObject* material = renderer->materialObject();
    QObject* mesh = renderer->meshObject();
    SignalLog log(renderer);
    QObject stranger;
    const struct {
        const char* property;
        QObject* value;
    } writes[] = {{"material", &stranger}, {"material", nullptr}, {"material", material},
                  {"mesh", &stranger},     {"mesh", nullptr},     {"mesh", mesh}};
    for (const auto& w : writes)
        renderer->setProperty(w.property, QVariant::fromValue(w.value));
    EXPECT_EQ(renderer->materialObject(), material);
    EXPECT_EQ(renderer->meshObject(), mesh);
    EXPECT_TRUE(log.names.isEmpty());
    renderer->setEnabled(false);
    renderer->setEnabled(false);
    EXPECT_EQ(log.names, QStringList{"enabledChanged"});
}

TEST(EngineMeshRenderer, ARendererOutsideAnyViewportLeavesItsTransform) {
    Scene scene(kImports + "Transform { objectName: 't'; MeshRenderer { objectName: 'r' } }");
    auto* transform = transformOf(scene.find("t"));
    EXPECT_EQ(transform->observerCount(), 1);
    delete scene.find("r");
    EXPECT_EQ(transform->observerCount(), 0);
    scene.find("t")->setProperty("localPosition", QVector3D(1, 0, 0)); // calls nobody
}

TEST(EnginePickingMeshRenderer, IdsAndColours) {
    PickingMeshRenderer first;
    PickingMeshRenderer second;
    PickingMeshRenderer third;
    EXPECT_EQ(second.pickingId(), first.pickingId() + 1);
    EXPECT_EQ(third.pickingId(), first.pickingId() + 2);
    std::vector<std::unique_ptr<PickingMeshRenderer>> more;
    while (more.empty() || more.back()->pickingId() < 256)
        more.push_back(std::make_unique<PickingMeshRenderer>());
    const struct {
        uint32_t id;
        QColor color;
    } cases[] = {{1, QColor(1, 0, 0, 255)},
                 {2, QColor(2, 0, 0, 255)},
                 {3, QColor(3, 0, 0, 255)},
                 {256, QColor(0, 1, 0, 255)}};
    for (const auto& c : cases) {
        for (const auto& renderer : more) {
            if (renderer->pickingId() == c.id) {
                EXPECT_EQ(renderer->pickingColor(), c.color) << c.id;
            }
        }
        if (first.pickingId() == c.id) {
            EXPECT_EQ(first.pickingColor(), c.color);
        }
    }
    EXPECT_EQ(more.back()->pickingColor(), QColor(0, 1, 0, 255));
}

TEST(EngineTexture, UploadSizes) {
    const struct {
        const char* what;
        int width, height, format, type;
        int64_t bytes;
    } cases[] = {
        {"2 x 2 RGBA floats", 2, 2, 0x1908, 0x1406, 64},
        {"rows of RGB bytes padded to 4", 3, 2, 0x1907, 0x1401, 12 + 9},
        {"one red byte", 1, 1, 0x1903, 0x1401, 1},
        {"packed 565", 2, 1, 0x1907, 0x8363, 4},
        {"invalid size", -1, -1, 0x1908, 0x1406, -1},
        {"zero height", 4, 0, 0x1908, 0x1406, -1},
        {"unknown pixel format", 2, 2, 0x1234, 0x1406, -1},
        {"unknown pixel type", 2, 2, 0x1908, 0x1234, -1},
        {"beyond int", 65536, 65536, 0x1908, 0x1406, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uploadBytes(c.width, c.height, c.format, c.type), c.bytes) << c.what;
}

TEST(EngineTexture, ConstructorHandOver) {
    OGLTexture texture;
    EXPECT_FALSE(texture.dirty());
    EXPECT_EQ(texture.minificationFilter(), QOpenGLTexture::Nearest);
    QPointer<RgbaTextureConstructor> own = texture.newRgbaTextureConstructor();
    EXPECT_EQ(texture.constructor(), nullptr);
    texture.setConstructor(own);
    texture.setConstructor(own); // the same again: nothing deleted, still dirty
    EXPECT_FALSE(own.isNull());
    EXPECT_TRUE(texture.dirty());

    QObject owner;
    QPointer<BytesTextureConstructor> foreign = new BytesTextureConstructor(&owner);
    texture.setConstructor(foreign);
    EXPECT_TRUE(own.isNull()); // its own one is deleted
    texture.setConstructor(nullptr);
    EXPECT_FALSE(foreign.isNull()); // someone else's stays
}

TEST(EngineTexture, FiltersMarkOnlyOnChange) {
    OGLTexture texture;
    QSignalSpy changed(&texture, &OGLTexture::textureChanged);
    texture.setMinificationFilter(QOpenGLTexture::Nearest);
    EXPECT_FALSE(texture.dirty());
    texture.setMagnificationFilter(QOpenGLTexture::Linear);
    EXPECT_TRUE(texture.dirty());
    EXPECT_EQ(changed.count(), 1);
}

TEST(EngineTexture, ConstructorSetters) {
    RgbaTextureConstructor rgba;
    EXPECT_EQ(rgba.baseTextureSize(), QSize(-1, -1));
    EXPECT_EQ(rgba.textureFormat(), 0x8814);
    EXPECT_EQ(rgba.texturePixelFormat(), 0x1908);
    EXPECT_EQ(rgba.texturePixelType(), 0x1406);
    QSignalSpy changed(&rgba, &AbstractTextureConstructor::constructorChanged);
    rgba.setTextureSize(QSize(-1, -1)); // equal: nothing
    EXPECT_EQ(changed.count(), 0);
    rgba.setTextureSize(QSize(2, 2));
    rgba.setTextureFormat(0x8814); // equal: still signalled
    EXPECT_EQ(changed.count(), 2);
    rgba.setData(QVariantList{0.5, QStringLiteral("0.25"), QStringLiteral("x"), true});
    EXPECT_EQ(rgba.data(), (QVector<float>{0.5f, 0.25f, 0.0f, 1.0f}));
    rgba.setData(QVector<qreal>{1.5, -2});
    EXPECT_EQ(rgba.data(), (QVector<float>{1.5f, -2.0f}));

    BytesTextureConstructor bytes;
    QSignalSpy bytesChanged(&bytes, &AbstractTextureConstructor::constructorChanged);
    bytes.setData(QByteArray("abcd"));
    bytes.setData(QVariant::fromValue(QSize(1, 1))); // not a byte array: nothing
    EXPECT_EQ(bytes.data(), QByteArray("abcd"));
    EXPECT_EQ(bytesChanged.count(), 1);

    ImageTextureConstructor image;
    QSignalSpy imageChanged(&image, &AbstractTextureConstructor::constructorChanged);
    QSignalSpy sizeChanged(&image, &ImageTextureConstructor::textureSizeChanged);
    QImage picture(4, 2, QImage::Format_RGBA8888);
    picture.fill(Qt::red);
    image.setTextureImage(picture);
    image.setTextureImage(picture);
    EXPECT_EQ(imageChanged.count(), 1);
    EXPECT_EQ(sizeChanged.count(), 0);
    EXPECT_EQ(image.textureSize(), QSize(4, 2));

    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("square.svg"));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
               "<rect width='10' height='10' fill='#00ff00'/></svg>");
    file.close();
    image.loadTextureFromSvg(svg, 64, 32);
    EXPECT_EQ(image.textureSize(), QSize(64, 32));
    EXPECT_EQ(image.image().pixelColor(10, 20), QColor(0, 255, 0));
    image.loadTextureFromSvg(dir.filePath(QStringLiteral("missing.svg")), 8, 4);
    EXPECT_EQ(image.textureSize(), QSize(8, 4));
    EXPECT_EQ(image.image().pixelColor(1, 1).alpha(), 0);
    image.loadTextureFromPath(dir.filePath(QStringLiteral("missing.png")));
    EXPECT_TRUE(image.image().isNull());
    EXPECT_EQ(sizeChanged.count(), 3);
}

TEST(EngineTexture, QmlTypes) {
    const struct {
        const char* what;
        QByteArray qml;
        const char* error; // null: loads, and the root's "ok" is true
    } cases[] = {
        {"properties are not created in QML", "MaterialProperties {}", "Not create this!"},
        {"the filter holder is not created either", "TextureFilter {}", "Not create this!"},
        {"enumeration values are QOpenGLTexture's",
         "QtObject { property bool ok: TextureFormat.RGBA32F === 0x8814 && TexturePixelFormat.RGBA === "
         "0x1908\n"
         "  && TexturePixelType.Float32 === 0x1406 && TextureFilter.LinearMipMapLinear === 0x2703 }",
         nullptr},
        {"a texture from a chain of constructor calls",
         "OGLTexture { id: t\n"
         "  property var made: newRgbaTextureConstructor().setTextureFormat(TextureFormat.RGBA32F)\n"
         "      "
         ".setTexturePixelFormat(TexturePixelFormat.RGBA).setTexturePixelType(TexturePixelType.Float32)\n"
         "      .setTextureSize(Qt.size(1, 1)).setData([1, 0, 0, 1])\n"
         "  constructor: made\n"
         "  property bool ok: made !== null }",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(kImports + c.qml, QUrl(QStringLiteral("qrc:/EngineTypes.qml")));
        std::unique_ptr<QObject> root(component.create());
        if (c.error) {
            EXPECT_FALSE(root);
            EXPECT_TRUE(component.errorString().contains(QLatin1String(c.error)))
                << component.errorString().toStdString();
        } else {
            ASSERT_TRUE(root) << component.errorString().toStdString();
            EXPECT_TRUE(root->property("ok").toBool());
            if (auto* texture = qobject_cast<OGLTexture*>(root.get())) {
                EXPECT_EQ(texture->constructor(), root->property("made").value<QObject*>());
                auto* rgba = qobject_cast<RgbaTextureConstructor*>(texture->constructor());
                ASSERT_TRUE(rgba);
                EXPECT_EQ(rgba->data(), (QVector<float>{1, 0, 0, 1}));
                EXPECT_EQ(rgba->baseTextureSize(), QSize(1, 1));
            }
        }
    }
}

TEST(EngineTexture, AReplacedConstructorReadsNullInQml) {
    Scene scene(kImports +
                "OGLTexture { objectName: 't'\n"
                "  property var first: newBytesTextureConstructor()\n"
                "  function replace() { constructor = first; constructor = newBytesTextureConstructor() } }");
    QMetaObject::invokeMethod(scene.find("t"), "replace");
    EXPECT_EQ(scene.find("t")->property("first").value<QObject*>(), nullptr);
}

} // namespace
