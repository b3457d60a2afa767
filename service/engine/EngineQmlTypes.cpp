#include "engine/EngineQmlTypes.h"

#include "engine/Anchor2D.h"
#include "engine/Container.h"
#include "engine/InstanceBuffer.h"
#include "engine/InstancedMeshRenderer.h"
#include "engine/LinedMeshConstructor.h"
#include "engine/LookAtTransform.h"
#include "engine/Material.h"
#include "engine/MatrixTransform.h"
#include "engine/Mesh.h"
#include "engine/MeshRenderer.h"
#include "engine/OGLTexture.h"
#include "engine/ObjectRepeater.h"
#include "engine/OrthogonalCamera.h"
#include "engine/PerspectiveCamera.h"
#include "engine/PickingMeshRenderer.h"
#include "engine/Quaternion.h"
#include "engine/Raycaster.h"
#include "engine/Shader.h"
#include "engine/Transform.h"
#include "engine/TriangledMeshConstructor.h"
#include "engine/Viewport.h"
#include "shell/QmlModule.h"

#include <QJSEngine>
#include <QMatrix3x3>
#include <QQmlEngine>

// The engine's QML library lives in this static library; nothing else refers to its resource
// data by name, so the linker would drop it without this call. (Not possible inside a namespace.)
static void initEngineResources() {
    Q_INIT_RESOURCE(OpenGlEngine);
}

namespace OndrixQt3DEngine {

namespace {

constexpr const char* kModule = "OndrixQt3DEngine";

struct Registration {
    const char* qmlName; // the QML name, or the meta-type name of a pointer alias
    void (*registerUnder)(const char* uri, const char* qmlName);
    bool inPlugin; // part of the QML extension plugin's subset
};

template <class T> void creatable(const char* uri, const char* qmlName) {
    OndrixService::registerQmlType<T>(uri, qmlName);
}

// The short name ("Mesh*") as another name of the qualified pointer meta-type, so that values of
// either spelling cross between C++ and QML.
template <class T> void pointerAlias(const char*, const char* name) {
    qRegisterMetaType<T>(name);
}

template <class T> void uncreatable(const char* uri, const char* qmlName) {
    OndrixService::registerUncreatableQmlType<T>(uri, qmlName, QStringLiteral("Not create this!"));
}

// An enumeration holder: QOpenGLTexture's values under another name.
void textureEnumerations(const char* uri, const char* qmlName) {
    OndrixService::registerUncreatableQmlMetaObject(QOpenGLTexture::staticMetaObject, uri, qmlName,
                                                    QStringLiteral("Not create this!"));
}

// Queued texture hand-overs carry it: Qt drops a queued call whose argument type it does not know.
void textureMetaType(const char*, const char*) {
    qRegisterMetaType<QOpenGLTexture*>("QOpenGLTexture*");
}

// One process-wide object for every engine: owned by C++, so that no engine deletes it when it is
// destroyed and the next one (each QML test file has its own) gets a live object.
void quaternionSingleton(const char* uri, const char* qmlName) {
    qRegisterMetaType<QMatrix3x3>();
    OndrixService::registerSingletonQmlType<Quaternion>(
        uri, qmlName, [](QQmlEngine*, QJSEngine*) -> QObject* {
            return OndrixService::cppOwnedSingleton(Quaternion::instance());
        });
}

// Each engine class joins this table with its row, in this order.
const Registration kRegistrations[] = {
    {"QOpenGLTexture*", &textureMetaType, false},
    {"Viewport", &creatable<Viewport>, true},
    {"Transform", &creatable<Transform>, true},
    {"LookAtTransform", &creatable<LookAtTransform>, true},
    {"MatrixTransform", &creatable<MatrixTransform>, false},
    {"Shader", &creatable<Shader>, true},
    {"Material", &creatable<Material>, true},
    {"OGLTexture", &creatable<OGLTexture>, true},
    {"MeshRenderer", &creatable<MeshRenderer>, true},
    {"ObjectRepeater", &creatable<ObjectRepeater>, true},
    {"Container", &creatable<Container>, true},
    {"Quaternion", &quaternionSingleton, true},
    {"Raycaster", &creatable<Raycaster>, true},
    {"OrtogonalCamera", &creatable<OrthogonalCamera>, true},
    {"PerspectiveCamera", &creatable<PerspectiveCamera>, true},
    {"MaterialProperties*", &pointerAlias<MaterialProperties*>, false},
    {"MaterialProperties", &uncreatable<MaterialProperties>, false},
    {"TextureFilter", &textureEnumerations, false},
    {"TextureFormat", &textureEnumerations, false},
    {"TexturePixelFormat", &textureEnumerations, false},
    {"TexturePixelType", &textureEnumerations, false},
    {"Anchor2D", &creatable<Anchor2D>, false},
    {"Mesh", &creatable<Mesh>, false},
    {"LinedMeshConstructor*", &pointerAlias<LinedMeshConstructor*>, false},
    {"TriangledMeshConstructor*", &pointerAlias<TriangledMeshConstructor*>, false},
    {"PickingMeshRenderer", &creatable<PickingMeshRenderer>, false},
    {"BytesTextureConstructor*", &pointerAlias<BytesTextureConstructor*>, false},
    {"ImageTextureConstructor*", &pointerAlias<ImageTextureConstructor*>, false},
    {"RgbaTextureConstructor*", &pointerAlias<RgbaTextureConstructor*>, false},
    {"InstanceBuffer", &creatable<InstanceBuffer>, false},
    {"InstancedMeshRenderer", &creatable<InstancedMeshRenderer>, false},
};

} // namespace

void registerEngineQmlTypes() {
    initEngineResources();
    for (const Registration& registration : kRegistrations)
        registration.registerUnder(kModule, registration.qmlName);
}

void registerEnginePluginTypes(const char* uri) {
    for (const Registration& registration : kRegistrations) {
        if (registration.inPlugin)
            registration.registerUnder(uri, registration.qmlName);
    }
}

} // namespace OndrixQt3DEngine
