#pragma once

#include "engine/AbstractTransform.h"
#include "engine/Container.h"
#include "engine/TransformObserver.h"

#include <QQmlParserStatus>
#include <QQuaternion>
#include <QVector3D>

namespace OndrixQt3DEngine {

// What `Transform` and `LookAtTransform` share: a local position and uniform scale, a local
// rotation, and world values composed lazily from the parent transform's.
class LPRSTransform : public Container,
                      public AbstractTransform,
                      public TransformObserver,
                      public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVector3D position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(QQuaternion rotation READ rotation WRITE setRotation NOTIFY rotationChanged)
    Q_PROPERTY(float scale READ scale WRITE setScale NOTIFY scaleChanged)
    Q_PROPERTY(QVector3D localPosition READ localPosition WRITE setLocalPosition NOTIFY localPositionChanged)
    Q_PROPERTY(float localScale READ localScale WRITE setLocalScale NOTIFY localScaleChanged)

public:
    explicit LPRSTransform(QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    void onTransformChanged(uint32_t flags) override;
    QMatrix4x4 worldMatrix() override;
    // The getters apply the bit they answer and clear it, so a written world value lasts until
    // the next change arrives.
    float scale() override;

    // A world write only replaces what the property reads until the next recomputation of that
    // value from the parent; it marks nothing and tells no observer.
    void setPosition(const QVector3D& position);
    void setRotation(const QQuaternion& rotation);
    void setScale(float scale);

    QVector3D localPosition() const { return m_localPosition; }
    virtual void setLocalPosition(const QVector3D& localPosition) = 0;
    float localScale() const { return m_localScale; }
    virtual void setLocalScale(float localScale) = 0;
    QQuaternion localRotation() const { return m_localRotation; }

signals:
    void positionChanged();
    void rotationChanged();
    void scaleChanged();
    void localPositionChanged();
    void localRotationChanged();
    void localScaleChanged();

protected:
    // True when a parent is known and `bit` was pending; the bit is then cleared.
    bool takeChange(uint32_t bit);
    // Called by every read of a world value. QML completes the children first: a child read
    // before this transform was complete (a renderer sorting its draw list reads its world z)
    // composed its world values with this one still at the origin and kept them. Completion then
    // tells the observers that their values are out of date.
    void noteRead();
    // Stores a local value written from outside (exact comparison) and emits its signal; true
    // when it changed on a complete transform, which then marks, signals and notifies.
    template <class T> bool storeLocal(T& field, const T& value, void (LPRSTransform::*changed)()) {
        if (value == field)
            return false;
        field = value;
        emit(this->*changed)();
        return m_completed;
    }
    // A local write after completion: the world value of `bit` and the matrix are out of date.
    void markChanged(uint32_t bit);
    // World position = parent position + parent rotation applied to (parent scale × local
    // position), read through the parent's getters, which bring it up to date.
    void updateWorldPosition();
    // World scale = parent scale × local scale.
    void updateWorldScale();

    QVector3D m_localPosition;
    float m_localScale = 1.0f;
    QQuaternion m_localRotation;
    bool m_completed = false;
    bool m_readBeforeCompletion = false;
};

} // namespace OndrixQt3DEngine
