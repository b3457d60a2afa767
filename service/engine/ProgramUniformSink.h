#pragma once

#include "engine/UniformSink.h"

class QOpenGLShaderProgram;

namespace OndrixQt3DEngine {

// Sets uniforms of a bound program (render thread, context current).
class ProgramUniformSink : public UniformSink {
public:
    explicit ProgramUniformSink(QOpenGLShaderProgram& program);

    int location(const QString& name) override;
    void setInt(int location, int value) override;
    void setUInt(int location, uint32_t value) override;
    void setFloat(int location, float value) override;
    void setVector(int location, const QVector2D& value) override;
    void setVector(int location, const QVector3D& value) override;
    void setVector(int location, const QVector4D& value) override;
    void setMatrix(int location, const QMatrix4x4& value) override;
    bool bindTexture(OGLTexture* texture, int location, uint32_t unit) override;
    void bindNoTexture(int location, uint32_t unit, uint32_t target) override;

    // The types of the program's active uniforms, read once after it is linked.
    static UniformTypes readUniformTypes(QOpenGLShaderProgram& program);

private:
    QOpenGLShaderProgram& m_program;
};

} // namespace OndrixQt3DEngine
