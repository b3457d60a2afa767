#pragma once

#include <QObject>
#include <QVector2D>
#include <QVector3D>

namespace OndrixService {

// What the field view draws of one bar, by the bar's index: the field editor keeps one per index
// and changes only those whose bar changed, so an edit reaches the few delegates it touched and
// not every bar's delegate. Each value has its own signal: a bar that moves does not make its
// lock icon's material be built again.
class RigidBarItem : public QObject {
    Q_OBJECT
    // (x, y, rotation) as RigidFieldEdit::getBar gives it.
    Q_PROPERTY(QVector3D bar READ bar NOTIFY barChanged)
    // The centre of the bar's cell in field coordinates.
    Q_PROPERTY(QVector2D position READ position NOTIFY positionChanged)
    // The bar's turn about the view axis, in degrees.
    Q_PROPERTY(float angle READ angle NOTIFY angleChanged)
    // The icon of the bar's lock kind (RigidFieldEdit::lockStateCode).
    Q_PROPERTY(int lockState READ lockState NOTIFY lockStateChanged)

public:
    explicit RigidBarItem(QObject* parent = nullptr) : QObject(parent) {}

    QVector3D bar() const { return m_bar; }
    QVector2D position() const { return m_position; }
    float angle() const { return 90.0f * m_bar.z(); }
    int lockState() const { return m_lockState; }

    // Takes the values and signals those that differ; answers whether any did.
    bool show(const QVector3D& bar, const QVector2D& position, int lockState);

signals:
    void barChanged();
    void positionChanged();
    void angleChanged();
    void lockStateChanged();

private:
    QVector3D m_bar;
    QVector2D m_position;
    int m_lockState = -1;
};

} // namespace OndrixService
