#include "engine/EngineQmlTypes.h"

#include "engine/Container.h"
#include "engine/LinedMeshConstructor.h"
#include "engine/LookAtTransform.h"
#include "engine/MatrixTransform.h"
#include "engine/Mesh.h"
#include "engine/OrthogonalCamera.h"
#include "engine/PerspectiveCamera.h"
#include "engine/Transform.h"
#include "engine/TriangledMeshConstructor.h"
#include "engine/Viewport.h"

#include <QtQml>

namespace OndrixQt3DEngine {

namespace {

constexpr const char* kModule = "OndrixQt3DEngine";

struct Registration {
    const char* qmlName; // the QML name, or the meta-type name of a pointer alias
    void (*registerUnder)(const char* uri, const char* qmlName);
    bool inPlugin; // part of the QML extension plugin's subset
};

template <class T> void creatable(const char* uri, const char* qmlName) {
    qmlRegisterType<T>(uri, 1, 0, qmlName);
}

// The short name ("Mesh*") as another name of the qualified pointer meta-type, so that values of
// either spelling cross between C++ and QML.
template <class T> void pointerAlias(const char*, const char* name) {
    qRegisterMetaType<T>(name);
}

// Each engine class joins this table with its row, in this order.
const Registration kRegistrations[] = {
    {"Viewport", &creatable<Viewport>, true},
    {"Transform", &creatable<Transform>, true},
    {"LookAtTransform", &creatable<LookAtTransform>, true},
    {"MatrixTransform", &creatable<MatrixTransform>, false},
    {"Container", &creatable<Container>, true},
    {"OrtogonalCamera", &creatable<OrthogonalCamera>, true},
    {"PerspectiveCamera", &creatable<PerspectiveCamera>, true},
    {"Mesh", &creatable<Mesh>, false},
    {"LinedMeshConstructor*", &pointerAlias<LinedMeshConstructor*>, false},
    {"TriangledMeshConstructor*", &pointerAlias<TriangledMeshConstructor*>, false},
};

} // namespace

void registerEngineQmlTypes() {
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
