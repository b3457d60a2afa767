#include "entities/PlacementEditor.h"

#include "records/VuntPlacement.h"
#include "shell/QmlBoundary.h"
#include "shell/RecordBytes.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Ondrix::Records;

namespace OndrixService {
namespace {

VuntPlacement::Vector3 toRecord(const QVector3D& v) {
    return {v.x(), v.y(), v.z()};
}

QVector3D fromRecord(const VuntPlacement::Vector3& v) {
    return QVector3D(v.x, v.y, v.z);
}

} // namespace

PlacementEditor::PlacementEditor(QObject* parent) : QObject(parent) {}

QVariant PlacementEditor::serializedPlacement() const {
    return guardQmlCall("PlacementEditor::serializedPlacement", QVariant(QByteArray()), [&] {
        return QVariant(toQByteArray(VuntPlacement::serialize(toRecord(m_position), toRecord(m_rotation))));
    });
}

void PlacementEditor::setSerializedPlacement(const QVariant& value) {
    const bool wasChanged = isChanged();
    const bool read = guardQmlCall("PlacementEditor::setSerializedPlacement", false, [&] {
        const auto record = VuntPlacement::deserialize(toRecordBytes(value.toByteArray()));
        m_position = m_savedPosition = fromRecord(record.position);
        m_rotation = m_savedRotation = fromRecord(record.rotation);
        return true;
    });
    if (!read) {
        return;
    }
    emit vuntPositionChanged();
    emit vuntRotationChanged();
    // The quaternion follows the rotation and a load is the new saved pose: a binding on either
    // would keep the previous placement's value without these.
    emit vuntRotationQuatChanged();
    emit serializedPlacementChanged();
    if (wasChanged)
        emit onIsChanged();
}

void PlacementEditor::setVuntPosition(const QVector3D& position) {
    m_position = position;
    emit vuntPositionChanged();
    emit onIsChanged();
}

void PlacementEditor::setVuntRotation(const QVector3D& rotation) {
    m_rotation = rotation;
    emit vuntRotationChanged();
    emit vuntRotationQuatChanged();
    emit onIsChanged();
}

QQuaternion PlacementEditor::vuntRotationQuat() const {
    // Yaw, then pitch, then roll outermost to innermost: z applies to a vector first.
    return QQuaternion::fromAxisAndAngle(0, 1, 0, m_rotation.y()) *
           QQuaternion::fromAxisAndAngle(1, 0, 0, m_rotation.x()) *
           QQuaternion::fromAxisAndAngle(0, 0, 1, m_rotation.z());
}

bool PlacementEditor::isChanged() const {
    const float position = (m_position - m_savedPosition).lengthSquared();
    const float rotation = (m_rotation - m_savedRotation).lengthSquared();
    return double(position) > kChangeThreshold || double(rotation) > kChangeThreshold;
}

void PlacementEditor::copyToClipboard() {
    guardQmlCall("PlacementEditor::copyToClipboard", [&] {
        // The text ends at the record's first zero byte, its version byte: the clipboard gets the
        // empty text, as the editor has always done.
        const QByteArray bytes = serializedPlacement().toByteArray();
        const QString text = QString::fromUtf8(bytes.constData());
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            app->clipboard()->setText(text);
        }
    });
}

void PlacementEditor::notifySaved() {
    m_savedPosition = m_position;
    m_savedRotation = m_rotation;
    emit onIsChanged();
}

} // namespace OndrixService
