#pragma once

#include "engine/Container.h"
#include "engine/MaterialProperties.h"
#include "engine/Shader.h"

#include <QPointer>

class QOpenGLShaderProgram;

namespace OndrixQt3DEngine {

// How a renderer draws: a shader and the properties applied with it. It owns neither; a
// properties object made by newMaterialProperties() is its QObject child.
class Material : public Container {
    Q_OBJECT
    Q_PROPERTY(OndrixQt3DEngine::Shader* shader READ shader WRITE setShader NOTIFY shaderChanged)
    // Every write, also of the same object, signals: it is how new values reach the screen.
    Q_PROPERTY(OndrixQt3DEngine::MaterialProperties* properties READ properties WRITE setProperties NOTIFY
                   propertiesChanged)

public:
    explicit Material(QObject* parent = nullptr);

    Shader* shader() const { return m_shader; }
    void setShader(Shader* shader);
    MaterialProperties* properties() const { return m_properties; }
    void setProperties(MaterialProperties* properties);

    // For the renderer, inside the viewport's paint.
    QOpenGLShaderProgram* program();
    void apply();
    void release();

public slots:
    OndrixQt3DEngine::MaterialProperties* newMaterialProperties();

signals:
    void shaderChanged();
    void propertiesChanged();

private:
    QPointer<Shader> m_shader;
    QPointer<MaterialProperties> m_properties;
};

} // namespace OndrixQt3DEngine
