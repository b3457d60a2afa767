#include "engine/OGLTexture.h"

#include "engine/DeleteTextureTask.h"
#include "engine/HeldObject.h"

#include <QMetaMethod>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

namespace OndrixQt3DEngine {

OGLTexture::OGLTexture(QObject* parent)
    : Container(parent), m_texture(new QOpenGLTexture(QOpenGLTexture::Target2D)) {}

OGLTexture::~OGLTexture() {
    QOpenGLTexture* texture = m_texture;
    m_texture = nullptr;
    if (isSignalConnected(QMetaMethod::fromSignal(&OGLTexture::textureDestroyed))) {
        emit textureDestroyed(texture);
        return;
    }
    if (!texture->isCreated())
        delete texture;
    else if (DeleteTextureTask::handOver(texture))
        DeleteTextureTask::destroyOnSharedContext({texture});
}

void OGLTexture::setConstructor(AbstractTextureConstructor* constructor) {
    replaceHeld(m_constructor, constructor, this);
    m_dirty = true;
    emit textureChanged();
}

void OGLTexture::setMinificationFilter(QOpenGLTexture::Filter minificationFilter) {
    if (minificationFilter == m_minificationFilter)
        return;
    m_minificationFilter = minificationFilter;
    m_dirty = true;
    emit textureChanged();
}

void OGLTexture::setMagnificationFilter(QOpenGLTexture::Filter magnificationFilter) {
    if (magnificationFilter == m_magnificationFilter)
        return;
    m_magnificationFilter = magnificationFilter;
    m_dirty = true;
    emit textureChanged();
}

BytesTextureConstructor* OGLTexture::newBytesTextureConstructor() {
    return new BytesTextureConstructor(this);
}

ImageTextureConstructor* OGLTexture::newImageTextureConstructor() {
    return new ImageTextureConstructor(this);
}

RgbaTextureConstructor* OGLTexture::newRgbaTextureConstructor() {
    return new RgbaTextureConstructor(this);
}

bool OGLTexture::bind(QOpenGLShaderProgram* program, int location, uint32_t unit) {
    if (!program || !QOpenGLContext::currentContext() || !m_constructor || !m_texture)
        return false;
    if (m_dirty) {
        if (m_texture->isCreated())
            m_texture->destroy();
        m_texture->setMinificationFilter(m_minificationFilter);
        m_texture->setMagnificationFilter(m_magnificationFilter);
        m_constructor->fillTexture(m_texture);
        m_texture->create();
        m_dirty = false;
    }
    m_texture->bind(unit, QOpenGLTexture::DontResetTextureUnit);
    program->setUniformValue(location, GLuint(unit));
    return true;
}

void OGLTexture::release(uint32_t unit) {
    // An uncreated QOpenGLTexture has no context to release on.
    if (m_texture && m_texture->isCreated())
        m_texture->release(unit, QOpenGLTexture::DontResetTextureUnit);
}

} // namespace OndrixQt3DEngine
