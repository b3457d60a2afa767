/*
 * Passes uniform values and texture bindings to one QOpenGLShaderProgram, so callers work with
 * locations and units instead of GL calls. A caller asks location() for a name once and hands the
 * result to the setters, which ignore -1, the answer for a name that is not an active uniform.
 * readUniformTypes stands apart from the instance and lists what a linked program declares, keyed
 * by name.
 */
#include "engine/ProgramUniformSink.h"

#include "engine/OGLTexture.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

namespace OndrixQt3DEngine {

// Only a reference is kept, so the program must outlive the sink.
ProgramUniformSink::ProgramUniformSink(QOpenGLShaderProgram& program) : m_program(program) {}

int ProgramUniformSink::location(const QString& name) {
    return m_program.uniformLocation(name);
}

void ProgramUniformSink::setInt(int location, int value) {
    m_program.setUniformValue(location, GLint(value));
}

void ProgramUniformSink::setUInt(int location, uint32_t value) {
    // Qt sets an unsigned value with the integer call; an unsigned uniform (ES 3) needs its own.
    if (QOpenGLContext* context = QOpenGLContext::currentContext();
        context && context->isOpenGLES() && context->format().majorVersion() >= 3) {
        context->extraFunctions()->glUniform1ui(location, value);
        return;
    }
    m_program.setUniformValue(location, GLuint(value));
}

void ProgramUniformSink::setFloat(int location, float value) {
    m_program.setUniformValue(location, GLfloat(value));
}

void ProgramUniformSink::setVector(int location, const QVector2D& value) {
    m_program.setUniformValue(location, value);
}

void ProgramUniformSink::setVector(int location, const QVector3D& value) {
    m_program.setUniformValue(location, value);
}

void ProgramUniformSink::setVector(int location, const QVector4D& value) {
    m_program.setUniformValue(location, value);
}

void ProgramUniformSink::setMatrix(int location, const QMatrix4x4& value) {
    m_program.setUniformValue(location, value);
}

bool ProgramUniformSink::bindTexture(OGLTexture* texture, int location, uint32_t unit) {
    return texture->bind(&m_program, location, unit);
}

// Leaves the unit empty for this target but still points the sampler at it, so it cannot go on
// reading a texture bound there earlier. Unit 3 selects GL_TEXTURE0 + 3, which stays the active
// unit afterwards.
void ProgramUniformSink::bindNoTexture(int location, uint32_t unit, uint32_t target) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return;
    QOpenGLFunctions* gl = context->functions();
    gl->glActiveTexture(GL_TEXTURE0 + unit);
    gl->glBindTexture(target, 0);
    m_program.setUniformValue(location, GLint(unit));
}

UniformTypes ProgramUniformSink::readUniformTypes(QOpenGLShaderProgram& program) {
    UniformTypes types;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !program.isLinked())
        return types;
    QOpenGLFunctions* gl = context->functions();
    GLint count = 0;
    GLint longest = 0;
    gl->glGetProgramiv(program.programId(), GL_ACTIVE_UNIFORMS, &count);
    gl->glGetProgramiv(program.programId(), GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    // The reported maximum counts the terminating null; at least one byte keeps the buffer valid
    // when there are no uniforms.
    QByteArray name(qMax(longest, 1), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl->glGetActiveUniform(program.programId(), GLuint(i), GLsizei(name.size()), &length, &size, &type,
                               name.data());
        QByteArray uniform = name.left(length);
        // GL reports an array as its first element, so "weights[0]" is stored as "weights", while
        // "lights[0].color" stays as it is.
        if (uniform.endsWith("[0]"))
            uniform.chop(3);
        types.insert(uniform, type);
    }
    return types;
}

} // namespace OndrixQt3DEngine
