#pragma once

#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <qqml.h>

#include <vector>

namespace OndrixService {

// The QML module of the program's own native types; every feature registers into it.
inline constexpr const char* kQmlModule = "OndrixService";
// Every module the program registers, its own and the engine's, is version 1.0.
inline constexpr int kQmlModuleMajor = 1;
inline constexpr int kQmlModuleMinor = 0;

// For singleton providers that hand out an object C++ owns: a second engine, or the engine's
// own destruction, must not delete it.
template <class T> T* cppOwnedSingleton(T* object) {
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

// One native type as the program registered it for QML.
struct RegisteredQmlType {
    const QMetaObject* metaObject;
    const char* uri;
    const char* name;
    bool creatable; // QML can build it by its name
};

// Every type registered through the functions below, in registration order (a type registered
// under two modules is listed twice). Qt 5 cannot list registered types, and the tests walk these
// to hold the QML boundary's rules for every type QML sees. Registration runs on the thread that
// builds the engines.
const std::vector<RegisteredQmlType>& registeredQmlTypes();
void recordQmlType(const RegisteredQmlType& type);

// Each program registration goes through these, so that none escapes the list above.
template <class T> void registerQmlType(const char* uri, const char* name) {
    recordQmlType({&T::staticMetaObject, uri, name, true});
    qmlRegisterType<T>(uri, kQmlModuleMajor, kQmlModuleMinor, name);
}

template <class T> void registerUncreatableQmlType(const char* uri, const char* name, const QString& reason) {
    recordQmlType({&T::staticMetaObject, uri, name, false});
    qmlRegisterUncreatableType<T>(uri, kQmlModuleMajor, kQmlModuleMinor, name, reason);
}

// The provider is called once per engine.
template <class T, class Provider>
void registerSingletonQmlType(const char* uri, const char* name, Provider provider) {
    recordQmlType({&T::staticMetaObject, uri, name, false});
    qmlRegisterSingletonType<T>(uri, kQmlModuleMajor, kQmlModuleMinor, name, provider);
}

// The enumerations of a class QML never builds, under a name of their own.
inline void registerUncreatableQmlMetaObject(const QMetaObject& metaObject, const char* uri, const char* name,
                                             const QString& reason) {
    recordQmlType({&metaObject, uri, name, false});
    qmlRegisterUncreatableMetaObject(metaObject, uri, kQmlModuleMajor, kQmlModuleMinor, name, reason);
}

// A singleton written in QML, a module of its own name. The URL must be absolute: Qt skips a
// relative one with a warning.
inline void registerQmlSingletonFile(const QUrl& url, const char* name) {
    qmlRegisterSingletonType(url, name, kQmlModuleMajor, kQmlModuleMinor, name);
}

// Makes a module importable before its first own type.
inline void registerQmlModule(const char* uri) {
    qmlRegisterModule(uri, kQmlModuleMajor, kQmlModuleMinor);
}

} // namespace OndrixService
