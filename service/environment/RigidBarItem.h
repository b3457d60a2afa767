#pragma once

#include <QObject>
#include <QVector2D>
#include <QVector3D>

namespace OndrixService {

// What the field view draws of one bar, by the bar's index: the field editor keeps one per index
// and changes only those whose bar changed, so an edit reaches the few delegates it touched and
// not every bar's delegate.
class RigidBarItem : public QObject {
    Q_OBJECT
    // (x, y, rotation) as RigidFieldEdit::getBar gives it.
    Q_PROPERTY(QVector3D bar READ bar NOTIFY changed)
    // The centre of the bar's cell in field coordinates.
    Q_PROPERTY(QVector2D position READ position NOTIFY changed)
    // The bar's turn about the view axis, in degrees.
    Q_PROPERTY(float angle READ angle NOTIFY changed)
    // The icon of the bar's lock kind (RigidFieldEdit::lockStateCode).
    Q_PROPERTY(int lockState READ lockState NOTIFY changed)

public:
    explicit RigidBarItem(QObject* parent = nullptr) : QObject(parent) {}

    QVector3D bar() const { return m_bar; }
    QVector2D position() const { return m_position; }
    float angle() const { return 90.0f * m_bar.z(); }
    int lockState() const { return m_lockState; }

    // Takes the values; emits changed only when one differs. Answers whether it did.
    bool show(const QVector3D& bar, const QVector2D& position, int lockState);

signals:
    void changed();

private:
    QVector3D m_bar;
    QVector2D m_position;
    int m_lockState = -1;
};

} // namespace OndrixService
