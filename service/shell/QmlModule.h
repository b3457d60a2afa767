#pragma once

#include <QQmlEngine>

namespace OndrixService {

// The QML module of the program's own native types; every feature registers into it.
inline constexpr const char* kQmlModule = "OndrixService";
inline constexpr int kQmlModuleMajor = 1;
inline constexpr int kQmlModuleMinor = 0;

// For singleton providers that hand out an object C++ owns: a second engine, or the engine's
// own destruction, must not delete it.
template <class T> T* cppOwnedSingleton(T* object) {
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

} // namespace OndrixService
