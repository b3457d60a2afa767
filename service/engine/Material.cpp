/*
 * Pairs a shader with a set of properties for drawing and passes the shader's program and uniform
 * types to those properties; both are weak pointers, so once either object is gone, apply does
 * nothing.
 */
#include "engine/Material.h"

namespace OndrixQt3DEngine {

Material::Material(QObject* parent) : Container(parent) {}

void Material::setShader(Shader* shader) {
    if (shader == m_shader)
        return;
    m_shader = shader;
    emit shaderChanged();
}

void Material::setProperties(MaterialProperties* properties) {
    m_properties = properties;
    emit propertiesChanged();
}

MaterialProperties* Material::newMaterialProperties() {
    return new MaterialProperties(this);
}

QOpenGLShaderProgram* Material::program() {
    return m_shader ? m_shader->program() : nullptr;
}

void Material::apply() {
    if (m_properties && m_shader)
        m_properties->apply(m_shader->program(), m_shader->uniformTypes());
}

void Material::release() {
    if (m_properties)
        m_properties->release();
}

} // namespace OndrixQt3DEngine
