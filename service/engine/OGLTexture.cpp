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
    disconnect(m_contextWatch);
    QOpenGLTexture* texture = m_texture;
    m_texture = nullptr;
    if (isSignalConnected(QMetaMethod::fromSignal(&OGLTexture::textureDestroyed))) {
        emit textureDestroyed(texture);
        return;
    }
    if (!texture->isCreated()) {
        DeleteTextureTask::forget(texture);
        delete texture;
    } else if (DeleteTextureTask::handOver(texture))
        DeleteTextureTask::destroyLater({texture});
}

void OGLTexture::setConstructor(AbstractTextureConstructor* constructor) {
    const bool another = constructor != m_constructor;
    replaceHeld(m_constructor, constructor, this);
    m_dirty = true;
    if (another)
        emit constructorChanged();
    emit textureChanged();
}

void OGLTexture::setMinificationFilter(QOpenGLTexture::Filter minificationFilter) {
    if (minificationFilter == m_minificationFilter)
        return;
    m_minificationFilter = minificationFilter;
    m_dirty = true;
    emit minificationFilterChanged();
    emit textureChanged();
}

void OGLTexture::setMagnificationFilter(QOpenGLTexture::Filter magnificationFilter) {
    if (magnificationFilter == m_magnificationFilter)
        return;
    m_magnificationFilter = magnificationFilter;
    m_dirty = true;
    emit magnificationFilterChanged();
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
        DeleteTextureTask::noteMadeIn(m_texture, QOpenGLContext::currentContext());
        watchContext(QOpenGLContext::currentContext());
        m_dirty = false;
    }
    m_texture->bind(unit, QOpenGLTexture::DontResetTextureUnit);
    program->setUniformValue(location, GLuint(unit));
    return true;
}

void OGLTexture::watchContext(QOpenGLContext* context) {
    disconnect(m_contextWatch);
    // Direct: the context emits on the render thread, just before it is destroyed.
    m_contextWatch = connect(
        context, &QOpenGLContext::aboutToBeDestroyed, this, [this, context] { contextGoing(context); },
        Qt::DirectConnection);
}

void OGLTexture::contextGoing(QOpenGLContext* context) {
    disconnect(m_contextWatch);
    if (!m_texture || !m_texture->isCreated())
        return;
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (current && QOpenGLContext::areSharing(current, context)) {
        m_texture->destroy();
    } else {
        // Nothing of its share group is current (the threaded render loop releases its context
        // before destroying it). The object, which would reach the destroyed context when
        // deleted, is left alone; its GL name lives on in the group while the global share
        // context keeps it, so it is deleted on another context of the group.
        DeleteTextureTask::deleteNameAfterContext(context, m_texture->textureId());
        DeleteTextureTask::forget(m_texture);
        m_texture = new QOpenGLTexture(QOpenGLTexture::Target2D);
    }
    m_dirty = true;
}

void OGLTexture::release(uint32_t unit) {
    // An uncreated QOpenGLTexture has no context to release on.
    if (m_texture && m_texture->isCreated())
        m_texture->release(unit, QOpenGLTexture::DontResetTextureUnit);
}

} // namespace OndrixQt3DEngine
