/*
 * Reads the parent live, so nativeParent needs no stored copy.
 */
#include "engine/OpenGlEngineObject.h"

namespace OndrixQt3DEngine {

OpenGlEngineObject::OpenGlEngineObject(QObject* parent) : QObject(parent) {}

QObject* OpenGlEngineObject::nativeParent() const {
    return parent();
}

} // namespace OndrixQt3DEngine
