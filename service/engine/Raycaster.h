#pragma once

#include "engine/AbstractCamera.h"
#include "engine/Container.h"

#include <QList>
#include <QPointer>
#include <QQmlParserStatus>

namespace OndrixQt3DEngine {

class Viewport;

// Casts the ray under a pointer position into its viewport's plain draw list and reports the
// objects hit. Meshes answer no hit for now.
class Raycaster : public Container, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(OndrixQt3DEngine::AbstractCamera* camera READ camera WRITE setCamera NOTIFY cameraChanged)

public:
    explicit Raycaster(QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    AbstractCamera* camera() const { return m_camera; }
    void setCamera(AbstractCamera* camera);
    Viewport* viewport() const { return m_viewport; }
    const QList<QObject*>& intersected() const { return m_intersected; }
    // The normalised direction of the ray under item pixel (mouseX, mouseY).
    QVector3D rayDirection(float mouseX, float mouseY);

public slots:
    void intersectMouse(float mouseX, float mouseY);

signals:
    void cameraChanged();
    void intersectedChanged(QList<QObject*> _intersected);

private:
    QPointer<Viewport> m_viewport;
    QPointer<AbstractCamera> m_camera;
    QList<QObject*> m_intersected;
};

} // namespace OndrixQt3DEngine
