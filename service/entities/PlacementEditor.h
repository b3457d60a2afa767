#pragma once

#include <QObject>
#include <QQuaternion>
#include <QVariant>
#include <QVector3D>

namespace OndrixService {

// One placement under edit: position, rotation as Euler angles in degrees, and the pose as last
// loaded or saved, to tell whether it changed. Written as a placement record as held (no unit
// conversion). Available to QML; the shipped pages edit placements through the serializer.
class PlacementEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant serializedPlacement READ serializedPlacement WRITE setSerializedPlacement NOTIFY
                   serializedPlacementChanged)
    Q_PROPERTY(QVector3D vuntPosition READ vuntPosition WRITE setVuntPosition NOTIFY vuntPositionChanged)
    Q_PROPERTY(QVector3D vuntRotation READ vuntRotation WRITE setVuntRotation NOTIFY vuntRotationChanged)
    Q_PROPERTY(QQuaternion vuntRotationQuat READ vuntRotationQuat NOTIFY vuntRotationQuatChanged)
    Q_PROPERTY(bool isChanged READ isChanged NOTIFY onIsChanged)

public:
    // Moves below this squared distance (metres or degrees) do not count as a change.
    static constexpr double kChangeThreshold = 0.001;

    explicit PlacementEditor(QObject* parent = nullptr);

    QVariant serializedPlacement() const;
    // Reads a placement record; a block that is not one is logged and changes nothing.
    void setSerializedPlacement(const QVariant& value);
    QVector3D vuntPosition() const { return m_position; }
    void setVuntPosition(const QVector3D& position);
    QVector3D vuntRotation() const { return m_rotation; }
    void setVuntRotation(const QVector3D& rotation);
    QQuaternion vuntRotationQuat() const;
    bool isChanged() const;

signals:
    void vuntPositionChanged();
    void vuntRotationChanged();
    void vuntRotationQuatChanged();
    void serializedPlacementChanged();
    void onIsChanged();

public:
    Q_INVOKABLE void copyToClipboard();
    Q_INVOKABLE void notifySaved();

private:
    QVector3D m_position;
    QVector3D m_rotation;
    QVector3D m_savedPosition;
    QVector3D m_savedRotation;
};

} // namespace OndrixService
