/*
 * Forwards the URI QML gives the plugin to the function that registers the engine types.
 */
#include "engine/VuntOpenGLEnginePlugin.h"

#include "engine/EngineQmlTypes.h"

namespace OndrixQt3DEngine {

VuntOpenGLEnginePlugin::VuntOpenGLEnginePlugin(QObject* parent) : QQmlExtensionPlugin(parent) {}

void VuntOpenGLEnginePlugin::registerTypes(const char* uri) {
    registerEnginePluginTypes(uri);
}

} // namespace OndrixQt3DEngine
