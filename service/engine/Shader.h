#pragma once

#include "engine/Container.h"
#include "engine/UniformSink.h"

#include <QQmlParserStatus>
#include <QString>

#include <memory>

class QOpenGLShaderProgram;

namespace OndrixQt3DEngine {

// GLSL source code or files turned into a program the first time a renderer needs it. A file
// name may be a resource path (":/shaders/..."); a file name wins over code of the same stage.
class Shader : public Container, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Stored only: a program that has been built is not rebuilt. Written by QML declarations,
    // so not constant; each signals when a write changes it.
    Q_PROPERTY(QString fragmentShaderCode MEMBER m_fragmentShaderCode NOTIFY fragmentShaderCodeChanged)
    Q_PROPERTY(QString vertexShaderCode MEMBER m_vertexShaderCode NOTIFY vertexShaderCodeChanged)
    Q_PROPERTY(
        QString fragmentShaderFileName MEMBER m_fragmentShaderFileName NOTIFY fragmentShaderFileNameChanged)
    Q_PROPERTY(QString vertexShaderFileName MEMBER m_vertexShaderFileName NOTIFY vertexShaderFileNameChanged)

public:
    explicit Shader(QObject* parent = nullptr);
    ~Shader() override;

    void classBegin() override {}
    void componentComplete() override {}

    // Builds the program at the first call (render thread, context current) and returns it at
    // every call, linked or not: a failed build is logged once and never tried again.
    QOpenGLShaderProgram* program();
    // The types of the linked program's uniforms, read once when it was built.
    const UniformTypes& uniformTypes() const { return m_uniformTypes; }

    void setVertexShaderCode(const QString& code);
    void setFragmentShaderCode(const QString& code);

signals:
    void fragmentShaderCodeChanged();
    void vertexShaderCodeChanged();
    void fragmentShaderFileNameChanged();
    void vertexShaderFileNameChanged();

private:
    // Null when the build went through, else the failure's text.
    const char* build();

    QString m_fragmentShaderCode;
    QString m_vertexShaderCode;
    QString m_fragmentShaderFileName;
    QString m_vertexShaderFileName;
    std::unique_ptr<QOpenGLShaderProgram> m_shaderProgram;
    UniformTypes m_uniformTypes;
};

} // namespace OndrixQt3DEngine
