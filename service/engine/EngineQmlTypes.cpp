#include "engine/EngineQmlTypes.h"

#include "engine/Container.h"
#include "engine/LookAtTransform.h"
#include "engine/MatrixTransform.h"
#include "engine/Transform.h"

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

// Each engine class joins this table with its row, in this order.
const Registration kRegistrations[] = {
    {"Transform", &creatable<Transform>, true},
    {"LookAtTransform", &creatable<LookAtTransform>, true},
    {"MatrixTransform", &creatable<MatrixTransform>, false},
    {"Container", &creatable<Container>, true},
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
