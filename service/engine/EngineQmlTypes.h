#pragma once

namespace OndrixQt3DEngine {

// Registers every engine type with the QML engine under "OndrixQt3DEngine" 1.0, with the pointer
// meta-types that carry the builder objects. Called once, before any QML file loads.
void registerEngineQmlTypes();

// The subset that the QML extension plugin registers, under the URI it is given, version 1.0.
void registerEnginePluginTypes(const char* uri);

} // namespace OndrixQt3DEngine
