/*
 * Gives QML the arithmetic of QQuaternion by forwarding each call to the matching Qt function or
 * operator. The object holds no values of its own: operands come in as arguments and results go
 * back as new values, so calls do not depend on each other or on their order. Results are not
 * normalised here unless the Qt function does so itself.
 */
#include "engine/Quaternion.h"

namespace OndrixQt3DEngine {

Quaternion::Quaternion(QObject* parent) : QObject(parent) {}

// The object lives in the thread of the first caller, since it has no parent and is never moved.
Quaternion* Quaternion::instance() {
    // Made once, safely against concurrent first calls, and never destroyed by an engine.
    static auto* quaternion = new Quaternion();
    return quaternion;
}

QQuaternion Quaternion::identity() const {
    // Qt's default is scalar 1 with a zero vector, the rotation that changes nothing, not four
    // zeros.
    return QQuaternion();
}

QQuaternion Quaternion::create(float scalar, float x, float y, float z) const {
    return QQuaternion(scalar, x, y, z);
}

QQuaternion Quaternion::create(float scalar, const QVector3D& vector) const {
    return QQuaternion(scalar, vector);
}

QQuaternion Quaternion::create(const QVector4D& vector) const {
    // Takes w as the scalar, the same layout toVector4D returns, so the two undo each other.
    return QQuaternion(vector);
}

QQuaternion Quaternion::fromAxes(const QVector3D& xAxis, const QVector3D& yAxis,
                                 const QVector3D& zAxis) const {
    return QQuaternion::fromAxes(xAxis, yAxis, zAxis);
}

QQuaternion Quaternion::fromAxisAndAngle(const QVector3D& axis, float angle) const {
    // Qt normalises the axis, so its length does not matter. A turn of 90 about (0, 0, 5) gives
    // scalar and z of about 0.7071, the cosine and sine of 45.
    return QQuaternion::fromAxisAndAngle(axis, angle);
}

QQuaternion Quaternion::fromAxisAndAngle(float x, float y, float z, float angle) const {
    return QQuaternion::fromAxisAndAngle(x, y, z, angle);
}

QQuaternion Quaternion::fromDirection(const QVector3D& direction, const QVector3D& up) const {
    return QQuaternion::fromDirection(direction, up);
}

QQuaternion Quaternion::fromEulerAngles(float pitch, float yaw, float roll) const {
    return QQuaternion::fromEulerAngles(pitch, yaw, roll);
}

QQuaternion Quaternion::fromEulerAngles(const QVector3D& eulerAngles) const {
    return QQuaternion::fromEulerAngles(eulerAngles);
}

QQuaternion Quaternion::fromRotationMatrix(const QMatrix3x3& rot3x3) const {
    return QQuaternion::fromRotationMatrix(rot3x3);
}

QQuaternion Quaternion::nlerp(const QQuaternion& q1, const QQuaternion& q2, float t) const {
    // Blends the components linearly and normalises, so the turning speed varies with t, unlike
    // slerp. Both take the shorter arc and return an end point when t lies outside 0 to 1.
    return QQuaternion::nlerp(q1, q2, t);
}

QQuaternion Quaternion::rotationTo(const QVector3D& from, const QVector3D& to) const {
    return QQuaternion::rotationTo(from, to);
}

QQuaternion Quaternion::slerp(const QQuaternion& q1, const QQuaternion& q2, float t) const {
    return QQuaternion::slerp(q1, q2, t);
}

QQuaternion Quaternion::multiply(const QQuaternion& q1, const QQuaternion& q2) const {
    return q1 * q2;
}

QQuaternion Quaternion::multiply(const QQuaternion& q, float factor) const {
    // Scales all four components, so a unit quaternion does not stay one unless the factor is 1 or
    // -1.
    return q * factor;
}

QVector3D Quaternion::multiply(const QQuaternion& q, const QVector3D& vector) const {
    // Gives the same result as getRotatedVector.
    return q * vector;
}

QQuaternion Quaternion::add(const QQuaternion& q1, const QQuaternion& q2) const {
    return q1 + q2;
}

QQuaternion Quaternion::substract(const QQuaternion& q1, const QQuaternion& q2) const {
    return q1 - q2;
}

QQuaternion Quaternion::conjugate(const QQuaternion& q) const {
    return q.conjugated();
}

QQuaternion Quaternion::invert(const QQuaternion& q) const {
    // Equals the conjugate for a unit quaternion; a zero quaternion has no inverse and gives zero
    // back.
    return q.inverted();
}

float Quaternion::getLength(const QQuaternion& q) const {
    return q.length();
}

float Quaternion::getSquaredLength(const QQuaternion& q) const {
    return q.lengthSquared();
}

QQuaternion Quaternion::normalize(const QQuaternion& q) const {
    return q.normalized();
}

QVector3D Quaternion::getRotatedVector(const QQuaternion& q, const QVector3D& vector) const {
    return q.rotatedVector(vector);
}

QVector3D Quaternion::toEulerAngles(const QQuaternion& q) const {
    return q.toEulerAngles();
}

QMatrix3x3 Quaternion::toRotationMatrix(const QQuaternion& q) const {
    return q.toRotationMatrix();
}

QVector3D Quaternion::getVector(const QQuaternion& q) const {
    return q.vector();
}

QVector4D Quaternion::toVector4D(const QQuaternion& q) const {
    return q.toVector4D();
}

bool Quaternion::equal(const QQuaternion& q1, const QQuaternion& q2) const {
    // q and -q describe the same rotation but compare unequal here, and a NaN component makes a
    // quaternion unequal even to itself.
    return q1.scalar() == q2.scalar() && q1.x() == q2.x() && q1.y() == q2.y() && q1.z() == q2.z();
}

} // namespace OndrixQt3DEngine
