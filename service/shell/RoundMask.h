#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>

namespace OndrixService {

// The hit area of a round control (target): the ellipse inscribed in the box of its shape, an item
// placed in the control's own coordinates (its background). The mask makes itself the target's
// containmentMask, so a press beside the circle, in a corner of the control's square, reaches what
// lies beneath. (The controls' QML types do not offer containmentMask themselves.)
class RoundMask : public QObject {
    Q_OBJECT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QQuickItem* shape READ shape WRITE setShape NOTIFY shapeChanged)
public:
    using QObject::QObject;
    ~RoundMask() override;

    QQuickItem* target() const { return m_target; }
    void setTarget(QQuickItem* target);
    QQuickItem* shape() const { return m_shape; }
    void setShape(QQuickItem* shape);

    // point: in the coordinates of the control the mask belongs to. Without a shape nothing is hit.
    Q_INVOKABLE bool contains(const QPointF& point) const;

signals:
    void targetChanged();
    void shapeChanged();

private:
    QPointer<QQuickItem> m_target;
    QPointer<QQuickItem> m_shape;
};

} // namespace OndrixService
