#pragma once

#include <QObject>
#include <QQmlEngine>

namespace OndrixService {

// Makes every native type, singleton file and meta-type known to QML, in start-up's order:
// the meta-type aliases, then the scene engine's registration, then the environment editor's
// (module "OndrixService"), then the program's own types and singleton files. Runs once per
// process (later calls do nothing); called before the main QML file loads, and by the QML test
// runner.
void registerQmlTypes();

// "int32_t", "uint32_t", "uint8_t", "size_t" (and the device tree's node list) as meta-types.
void registerMetaTypeAliases();

// The program's own types of module "OndrixService" 1.0, then its singleton files.
void registerServiceQmlTypes();

// For singleton providers that hand out an object C++ owns: a second engine, or the engine's
// own destruction, must not delete it.
template <class T> T* cppOwnedSingleton(T* object) {
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

} // namespace OndrixService
