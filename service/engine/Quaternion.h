#pragma once

#include <QGenericMatrix>
#include <QObject>
#include <QQuaternion>
#include <QVector3D>
#include <QVector4D>

namespace OndrixQt3DEngine {

// Quaternion arithmetic for QML ("Quaternion" singleton), with QQuaternion's conventions; angles
// in degrees. Overloads of one name are told apart by their argument counts and types.
class Quaternion : public QObject {
    Q_OBJECT

public:
    explicit Quaternion(QObject* parent = nullptr);

    // The process-wide instance, owned by C++ so that no QML engine deletes it.
    static Quaternion* instance();

    Q_INVOKABLE QQuaternion identity() const;
    Q_INVOKABLE QQuaternion create(float scalar, float x, float y, float z) const;
    Q_INVOKABLE QQuaternion create(float scalar, const QVector3D& vector) const;
    Q_INVOKABLE QQuaternion create(const QVector4D& vector) const;
    Q_INVOKABLE QQuaternion fromAxes(const QVector3D& xAxis, const QVector3D& yAxis,
                                     const QVector3D& zAxis) const;
    Q_INVOKABLE QQuaternion fromAxisAndAngle(const QVector3D& axis, float angle) const;
    Q_INVOKABLE QQuaternion fromAxisAndAngle(float x, float y, float z, float angle) const;
    Q_INVOKABLE QQuaternion fromDirection(const QVector3D& direction, const QVector3D& up) const;
    // Roll about z, then pitch about x, then yaw about y.
    Q_INVOKABLE QQuaternion fromEulerAngles(float pitch, float yaw, float roll) const;
    Q_INVOKABLE QQuaternion fromEulerAngles(const QVector3D& eulerAngles) const;
    Q_INVOKABLE QQuaternion fromRotationMatrix(const QMatrix3x3& rot3x3) const;
    Q_INVOKABLE QQuaternion nlerp(const QQuaternion& q1, const QQuaternion& q2, float t) const;
    Q_INVOKABLE QQuaternion rotationTo(const QVector3D& from, const QVector3D& to) const;
    Q_INVOKABLE QQuaternion slerp(const QQuaternion& q1, const QQuaternion& q2, float t) const;
    // q1 x q2: q2 acts first.
    Q_INVOKABLE QQuaternion multiply(const QQuaternion& q1, const QQuaternion& q2) const;
    Q_INVOKABLE QQuaternion multiply(const QQuaternion& q, float factor) const;
    Q_INVOKABLE QVector3D multiply(const QQuaternion& q, const QVector3D& vector) const;
    Q_INVOKABLE QQuaternion add(const QQuaternion& q1, const QQuaternion& q2) const;
    // (Spelled so.) q1 - q2.
    Q_INVOKABLE QQuaternion substract(const QQuaternion& q1, const QQuaternion& q2) const;
    Q_INVOKABLE QQuaternion conjugate(const QQuaternion& q) const;
    Q_INVOKABLE QQuaternion invert(const QQuaternion& q) const;
    Q_INVOKABLE float getLength(const QQuaternion& q) const;
    Q_INVOKABLE float getSquaredLength(const QQuaternion& q) const;
    Q_INVOKABLE QQuaternion normalize(const QQuaternion& q) const;
    Q_INVOKABLE QVector3D getRotatedVector(const QQuaternion& q, const QVector3D& vector) const;
    // (pitch, yaw, roll) in degrees.
    Q_INVOKABLE QVector3D toEulerAngles(const QQuaternion& q) const;
    Q_INVOKABLE QMatrix3x3 toRotationMatrix(const QQuaternion& q) const;
    Q_INVOKABLE QVector3D getVector(const QQuaternion& q) const;
    // (x, y, z, scalar).
    Q_INVOKABLE QVector4D toVector4D(const QQuaternion& q) const;
    // Exact comparison of all four components, no tolerance.
    Q_INVOKABLE bool equal(const QQuaternion& q1, const QQuaternion& q2) const;
};

} // namespace OndrixQt3DEngine
