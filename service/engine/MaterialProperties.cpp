/*
 * Keeps the values set from QML in two maps keyed by uniform name, one for plain values and one
 * for textures, and turns them into GL state and uniforms when a draw asks for it. apply sets
 * culling, depth writes and blending first, then sends the plain values, then binds the textures
 * to units counted from 0. The units it bound are remembered until release, so the two calls
 * belong together around one draw. The setters return the object itself, which is what lets calls
 * be chained.
 */
#include "engine/MaterialProperties.h"

#include "engine/OGLTexture.h"
#include "engine/ProgramUniformSink.h"

#include <QColor>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QVarLengthArray>

#include <algorithm>

namespace OndrixQt3DEngine {

namespace {

enum class Scalar { Integer, Unsigned, Float, Unknown };

// A name missing from `types` yields 0, which falls through to Unknown, so the value's own type
// then decides. Booleans and samplers count as integers because GL accepts an integer for both.
Scalar declaredScalar(const UniformTypes& types, const QString& name) {
    switch (types.value(name.toUtf8(), 0)) {
    case GL_FLOAT:
        return Scalar::Float;
    case GL_INT:
    case GL_BOOL:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE:
        return Scalar::Integer;
    case GL_UNSIGNED_INT:
        return Scalar::Unsigned;
    default:
        return Scalar::Unknown;
    }
}

// A whole number or boolean by the uniform's type; an unknown type keeps the value's own.
void setScalar(UniformSink& sink, int location, Scalar declared, Scalar own, double value) {
    // The declared type wins over the value's: a QML 1 for a float uniform arrives as an int, but
    // goes out through setFloat as 1.0. The other way round, 2.7 for an int uniform is cut to 2.
    // Passing through double loses nothing, as it holds every 32-bit integer exactly.
    switch (declared == Scalar::Unknown ? own : declared) {
    case Scalar::Float:
        sink.setFloat(location, float(value));
        break;
    case Scalar::Unsigned:
        sink.setUInt(location, uint32_t(value));
        break;
    default:
        sink.setInt(location, int(value));
        break;
    }
}

// The texture target a sampler type reads; 0 for a uniform that is no sampler.
uint32_t samplerTarget(uint32_t type) {
    switch (type) {
    case GL_SAMPLER_2D:
        return GL_TEXTURE_2D;
    case GL_SAMPLER_CUBE:
        return GL_TEXTURE_CUBE_MAP;
    default:
        return 0;
    }
}

QVector4D colorVector(const QColor& color) {
    return QVector4D(float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF()));
}

// True for an OGLTexture or a null object: both stand for the name's texture.
bool textureValue(const QVariant& value, OGLTexture*& texture) {
    if (value.userType() == QMetaType::Nullptr) {
        texture = nullptr;
        return true;
    }
    if (!value.canConvert<QObject*>())
        return false;
    QObject* object = value.value<QObject*>();
    texture = qobject_cast<OGLTexture*>(object);
    // An object of another class gives false, so setUniform files it with the plain values, where
    // applyUniforms has no case for it and sends nothing.
    return !object || texture;
}

} // namespace

MaterialProperties::MaterialProperties(QObject* parent) : QObject(parent) {}

QVector<OGLTexture*> MaterialProperties::textures() const {
    QVector<OGLTexture*> live;
    for (const QPointer<OGLTexture>& texture : m_textures) {
        // The weak pointer turns null when its texture is destroyed, while the name stays in the
        // map; such entries are left out here.
        if (texture)
            live.append(texture);
    }
    return live;
}

MaterialProperties* MaterialProperties::setBlendState(bool blendState) {
    m_blendState = blendState;
    return this;
}

MaterialProperties* MaterialProperties::setCullFaceEnabled(bool cullFaceState, bool isBackFaceCulling) {
    m_cullFaceState = cullFaceState;
    m_isBackFaceCulling = isBackFaceCulling;
    return this;
}

MaterialProperties* MaterialProperties::setDepthMask(bool depthMashEnabled) {
    m_depthMask = depthMashEnabled;
    return this;
}

MaterialProperties* MaterialProperties::setUniform(const QString& name, const QVariant& value) {
    OGLTexture* texture = nullptr;
    // A name sits in at most one of the two maps. Without the removal, a uniform changed from a
    // colour to a texture would keep its old entry and be sent from both maps in the same apply.
    if (textureValue(value, texture)) {
        m_uniforms.remove(name);
        m_textures.insert(name, texture);
    } else {
        m_textures.remove(name);
        m_uniforms.insert(name, value);
    }
    return this;
}

MaterialProperties* MaterialProperties::setTexture(OGLTexture* texture) {
    m_texture = texture;
    return this;
}

void MaterialProperties::apply(QOpenGLShaderProgram* program, const UniformTypes& types) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!program || !context)
        return;
    applyState(*context->functions());
    ProgramUniformSink sink(*program);
    applyUniforms(sink, types);
}

void MaterialProperties::applyState(QOpenGLFunctions& gl) const {
    // Each state is written in both directions, since GL keeps it between draws and the previous
    // material may have left the opposite setting.
    if (m_cullFaceState) {
        gl.glEnable(GL_CULL_FACE);
        gl.glCullFace(m_isBackFaceCulling ? GL_BACK : GL_FRONT);
    } else {
        gl.glDisable(GL_CULL_FACE);
    }
    gl.glDepthMask(m_depthMask ? GL_TRUE : GL_FALSE);
    if (m_blendState) {
        gl.glEnable(GL_BLEND);
        // Colour is mixed by source alpha, while the resulting alpha is the sum of both alphas
        // squared: 0.5 drawn over an opaque 1.0 gives 0.25 + 1.0, clamped to 1.0 in a fixed-point
        // target, so opaque pixels stay opaque.
        gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_DST_ALPHA);
    } else {
        gl.glDisable(GL_BLEND);
    }
}

void MaterialProperties::applyUniforms(UniformSink& sink, const UniformTypes& types) {
    for (auto it = m_uniforms.cbegin(); it != m_uniforms.cend(); ++it) {
        const QString& name = it.key();
        const QVariant& value = it.value();
        const int location = sink.location(name);
        const Scalar declared = declaredScalar(types, name);
        switch (value.userType()) {
        case QMetaType::Bool:
            setScalar(sink, location, declared, Scalar::Integer, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
            setScalar(sink, location, declared, Scalar::Integer, value.toInt());
            break;
        case QMetaType::UInt:
            setScalar(sink, location, declared, Scalar::Unsigned, value.toUInt());
            break;
        case QMetaType::Double:
            setScalar(sink, location, declared, Scalar::Float, value.toDouble());
            break;
        case QMetaType::QString:
            // A string is taken to be a colour: "red" is sent as the vector (1, 0, 0, 1).
            sink.setVector(location, colorVector(QColor(value.toString())));
            break;
        case QMetaType::QColor:
            sink.setVector(location, colorVector(value.value<QColor>()));
            break;
        case QMetaType::QMatrix4x4:
            sink.setMatrix(location, value.value<QMatrix4x4>());
            break;
        case QMetaType::QVector2D:
            sink.setVector(location, value.value<QVector2D>());
            break;
        case QMetaType::QVector3D:
            sink.setVector(location, value.value<QVector3D>());
            break;
        case QMetaType::QVector4D:
            sink.setVector(location, value.value<QVector4D>());
            break;
        default:
            // Anything else, single-precision floats included, is not set.
            break;
        }
    }
    // Starts from an empty list, so that release covers the textures of this apply alone.
    m_bound.clear();
    uint32_t unit = 0;
    QVarLengthArray<QString, 4> filled;
    for (auto it = m_textures.cbegin(); it != m_textures.cend(); ++it) {
        OGLTexture* texture = it.value();
        // The unit advances only after a successful bind, so the numbers have no gaps: of three
        // textures with the second destroyed, the others get units 0 and 1. A skipped name is not
        // added to `filled`, which hands its sampler to the empty pass below.
        if (!texture || !sink.bindTexture(texture, sink.location(it.key()), unit))
            continue;
        m_bound.append({texture, unit});
        filled.append(it.key());
        ++unit;
    }
    // A sampler left without a texture would read whatever its unit last held (another
    // material's texture, or the picture the scene graph draws from): it gets no texture, which
    // samples black. Most programs have no sampler; this allocates nothing for them.
    QVarLengthArray<QByteArray, 4> empty;
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        if (samplerTarget(it.value()) != 0 && !filled.contains(QString::fromUtf8(it.key())))
            empty.append(it.key());
    }
    // Sorting makes the unit of each empty sampler independent of the order in which `types` is
    // iterated.
    std::sort(empty.begin(), empty.end());
    for (const QByteArray& name : std::as_const(empty)) {
        // Numbering continues after the textures: with two of them on units 0 and 1, the first
        // empty sampler gets 2. These units are not added to m_bound, as they hold no texture to
        // release.
        sink.bindNoTexture(sink.location(QString::fromUtf8(name)), unit, samplerTarget(types.value(name)));
        ++unit;
    }
}

void MaterialProperties::release() {
    for (const Bound& bound : std::as_const(m_bound)) {
        // A texture may be destroyed between apply and release; its weak pointer is then null and
        // the unit is passed over.
        if (bound.texture)
            bound.texture->release(bound.unit);
    }
    m_bound.clear();
}

} // namespace OndrixQt3DEngine
