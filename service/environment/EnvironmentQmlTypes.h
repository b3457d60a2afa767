#pragma once

namespace OndrixService {

// Registers the environment editor's types under `module` 1.0 (start-up passes
// "OndrixService"), with the meta-types they carry. Called once, right after the scene
// engine's registration and before any QML file loads.
void registerEnvironmentRigidEditorTypes(const char* module);

} // namespace OndrixService
