#pragma once

#include <QByteArray>
#include <QHash>
#include <QMatrix4x4>
#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

#include <cstdint>

namespace OndrixQt3DEngine {

class OGLTexture;

// The GL type of each active uniform of a linked program, by name (arrays without "[0]").
using UniformTypes = QHash<QByteArray, uint32_t>;

// Where material values go: a bound program in production, a recorder in tests.
class UniformSink {
public:
    virtual ~UniformSink() = default;
    // -1 for a name the program lacks (setting it changes nothing).
    virtual int location(const QString& name) = 0;
    virtual void setInt(int location, int value) = 0;
    virtual void setUInt(int location, uint32_t value) = 0;
    virtual void setFloat(int location, float value) = 0;
    virtual void setVector(int location, const QVector2D& value) = 0;
    virtual void setVector(int location, const QVector3D& value) = 0;
    virtual void setVector(int location, const QVector4D& value) = 0;
    virtual void setMatrix(int location, const QMatrix4x4& value) = 0;
    // Binds the texture to `unit` and points the sampler at `location` to it; false when the
    // texture has nothing to bind.
    virtual bool bindTexture(OGLTexture* texture, int location, uint32_t unit) = 0;
    // Binds no texture (name 0) of `target` to `unit` and points the sampler at `location` to it.
    virtual void bindNoTexture(int location, uint32_t unit, uint32_t target) = 0;
};

} // namespace OndrixQt3DEngine
