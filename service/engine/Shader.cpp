/*
 * Turns the stored GLSL sources into a linked program on the first call of program() and hands out
 * the same object afterwards. build() creates the GL object, adds the vertex stage, then the
 * fragment stage, and links, stopping at the first failure. The uniform types are read only after
 * success, since they come from the linked program; otherwise the map stays empty.
 */
#include "engine/Shader.h"

#include "engine/ProgramUniformSink.h"
#include "shell/Logging.h"

#include <QDebug>
#include <QOpenGLShaderProgram>

namespace OndrixQt3DEngine {

Shader::Shader(QObject* parent) : Container(parent) {}

// The program's GL object is a shared resource: without a current context Qt frees it the next
// time a context of the group is current.
Shader::~Shader() = default;

void Shader::setVertexShaderCode(const QString& code) {
    // An equal value returns early, so the signal always means a real change.
    if (code == m_vertexShaderCode)
        return;
    m_vertexShaderCode = code;
    emit vertexShaderCodeChanged();
}

void Shader::setFragmentShaderCode(const QString& code) {
    if (code == m_fragmentShaderCode)
        return;
    m_fragmentShaderCode = code;
    emit fragmentShaderCodeChanged();
}

QOpenGLShaderProgram* Shader::program() {
    if (m_shaderProgram)
        return m_shaderProgram.get();
    // Stored before building, so a failed program is also found by the check above. It gets no
    // parent, which moveToThread requires.
    m_shaderProgram = std::make_unique<QOpenGLShaderProgram>();
    if (const char* failure = build())
        qCWarning(OndrixService::lcEngine).nospace().noquote() << "Shader error: " << failure;
    else
        m_uniformTypes = ProgramUniformSink::readUniformTypes(*m_shaderProgram);
    // Made on the render thread; it belongs with the shader.
    m_shaderProgram->moveToThread(thread());
    return m_shaderProgram.get();
}

// Expects m_shaderProgram to exist already. The texts returned are string literals, so the caller
// frees nothing.
const char* Shader::build() {
    QOpenGLShaderProgram& program = *m_shaderProgram;
    if (!program.create())
        return "gl program is not created";
    if (!m_vertexShaderFileName.isEmpty()) {
        if (!program.addShaderFromSourceFile(QOpenGLShader::Vertex, m_vertexShaderFileName))
            return "add vertex shader from file fail";
    } else if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, m_vertexShaderCode)) {
        return "add vertex shader fail";
    }
    if (!m_fragmentShaderFileName.isEmpty()) {
        if (!program.addShaderFromSourceFile(QOpenGLShader::Fragment, m_fragmentShaderFileName))
            return "add fragment shader from file fail";
    } else if (!program.addShaderFromSourceCode(QOpenGLShader::Fragment, m_fragmentShaderCode)) {
        return "add fragment shader fail";
    }
    if (!program.link())
        return "link gl program fail";
    return nullptr;
}

} // namespace OndrixQt3DEngine
