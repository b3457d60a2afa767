#pragma once

#include "engine/AbstractTextureConstructor.h"
#include "engine/BytesTextureConstructor.h"
#include "engine/Container.h"
#include "engine/ImageTextureConstructor.h"
#include "engine/RgbaTextureConstructor.h"

#include <QOpenGLTexture>
#include <QPointer>

class QOpenGLContext;
class QOpenGLShaderProgram;

namespace OndrixQt3DEngine {

// One 2D GL texture, filled lazily at the first bind after a change from its constructor. The
// GL object is destroyed only where a context is current: the texture hands it over through
// textureDestroyed to the viewports that draw it.
class OGLTexture : public Container {
    Q_OBJECT
    Q_PROPERTY(QOpenGLTexture::Filter minificationFilter READ minificationFilter WRITE setMinificationFilter
                   NOTIFY minificationFilterChanged)
    Q_PROPERTY(QOpenGLTexture::Filter magnificationFilter READ magnificationFilter WRITE
                   setMagnificationFilter NOTIFY magnificationFilterChanged)
    // Every write, also of the same object, refills the texture at the next bind (textureChanged);
    // constructorChanged comes only with another object.
    Q_PROPERTY(OndrixQt3DEngine::AbstractTextureConstructor* constructor READ constructor WRITE setConstructor
                   NOTIFY constructorChanged)

public:
    explicit OGLTexture(QObject* parent = nullptr);
    // Hands the GL texture over (textureDestroyed). With nobody to take it, it is deleted here:
    // at once when it has no GL name yet, else at the next frame of a window (destroyLater).
    ~OGLTexture() override;

    QOpenGLTexture::Filter minificationFilter() const { return m_minificationFilter; }
    QOpenGLTexture::Filter magnificationFilter() const { return m_magnificationFilter; }
    AbstractTextureConstructor* constructor() const { return m_constructor; }
    // Every write, also of the same constructor, rebuilds the GL texture at the next bind. A
    // replaced constructor is deleted only when this texture is its QObject parent or it has none.
    void setConstructor(AbstractTextureConstructor* constructor);
    bool dirty() const { return m_dirty; }
    // The GL name of the texture last built, 0 when there is none (a test hook).
    unsigned int textureId() const { return m_texture ? m_texture->textureId() : 0; }

    // For the material, with the program bound (render thread): rebuilds when dirty, binds to
    // `unit` (left active) and points the sampler at `location` to it. False when there is
    // nothing to bind (no constructor yet): the unit is left as it is.
    bool bind(QOpenGLShaderProgram* program, int location, uint32_t unit);
    void release(uint32_t unit);

public slots:
    OndrixQt3DEngine::BytesTextureConstructor* newBytesTextureConstructor();
    OndrixQt3DEngine::ImageTextureConstructor* newImageTextureConstructor();
    OndrixQt3DEngine::RgbaTextureConstructor* newRgbaTextureConstructor();
    void setMinificationFilter(QOpenGLTexture::Filter minificationFilter);
    void setMagnificationFilter(QOpenGLTexture::Filter magnificationFilter);

signals:
    void textureDestroyed(QOpenGLTexture* texture);
    // A new constructor or filter: what the texture shows changes at the next bind, so the
    // renderers that draw it ask for a frame.
    void textureChanged();
    void minificationFilterChanged();
    void magnificationFilterChanged();
    void constructorChanged();

private:
    // The context the GL texture was made in may go before this object (a window closes with
    // its scenes): the texture is destroyed while that context still exists (or, with nothing of
    // its share group current, just after on another context of the group), and rebuilt at the
    // next bind.
    void watchContext(QOpenGLContext* context);
    void contextGoing(QOpenGLContext* context);

    QOpenGLTexture* m_texture;
    QMetaObject::Connection m_contextWatch;
    bool m_dirty = false;
    QPointer<AbstractTextureConstructor> m_constructor;
    QOpenGLTexture::Filter m_minificationFilter = QOpenGLTexture::Nearest;
    QOpenGLTexture::Filter m_magnificationFilter = QOpenGLTexture::Nearest;
};

} // namespace OndrixQt3DEngine
