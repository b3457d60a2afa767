#pragma once

#include "engine/OGLTexture.h"
#include "engine/UniformSink.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVector>

class QOpenGLFunctions;
class QOpenGLShaderProgram;

namespace OndrixQt3DEngine {

// The fixed-function state of a draw (culling, depth writes, blending) and the values of the
// program's uniforms, textures included. QML obtains it from Material.newMaterialProperties()
// and fills it in one chained binding; nothing here signals.
class MaterialProperties : public QObject {
    Q_OBJECT

public:
    explicit MaterialProperties(QObject* parent = nullptr);

    bool blendState() const { return m_blendState; }
    bool depthMask() const { return m_depthMask; }
    bool cullFaceState() const { return m_cullFaceState; }
    bool isBackFaceCulling() const { return m_isBackFaceCulling; }
    QVariant uniform(const QString& name) const { return m_uniforms.value(name); }
    // The live textures held under uniform names, in name order.
    QVector<OGLTexture*> textures() const;
    OGLTexture* texture() const { return m_texture; }

    // Sets GL state and uniforms for the bound program (render thread, context current).
    void apply(QOpenGLShaderProgram* program, const UniformTypes& types);
    void applyState(QOpenGLFunctions& gl) const;
    // Uniforms in ascending name order. Whole numbers and booleans go by the uniform's declared
    // type (a float uniform gets a float, an int or bool one an integer), since QML hands 1 or 0
    // over as integers; textures take units 0, 1, ... in name order; a destroyed one is skipped.
    // Each sampler of `types` left without a texture then gets a unit with no texture bound.
    void applyUniforms(UniformSink& sink, const UniformTypes& types);
    // Releases exactly the units the last apply bound.
    void release();

public slots:
    OndrixQt3DEngine::MaterialProperties* setBlendState(bool blendState);
    OndrixQt3DEngine::MaterialProperties* setCullFaceEnabled(bool cullFaceState,
                                                             bool isBackFaceCulling = true);
    OndrixQt3DEngine::MaterialProperties* setDepthMask(bool depthMashEnabled);
    // Stores `value` under `name`; an OGLTexture (or a null object) is held as that name's one
    // texture, replacing an earlier one.
    OndrixQt3DEngine::MaterialProperties* setUniform(const QString& name, const QVariant& value);
    // Recorded only: textures reach programs through setUniform.
    OndrixQt3DEngine::MaterialProperties* setTexture(OndrixQt3DEngine::OGLTexture* texture);

private:
    bool m_blendState = false;
    bool m_depthMask = true;
    bool m_cullFaceState = true;
    bool m_isBackFaceCulling = true;
    QMap<QString, QVariant> m_uniforms;
    QMap<QString, QPointer<OGLTexture>> m_textures;
    QPointer<OGLTexture> m_texture;
    struct Bound {
        QPointer<OGLTexture> texture;
        uint32_t unit;
    };
    QVector<Bound> m_bound;
};

} // namespace OndrixQt3DEngine
