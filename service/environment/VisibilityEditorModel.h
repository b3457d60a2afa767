#pragma once

#include "environment/SimulatedEditorModel.h"

#include <QPointer>

namespace OndrixService {

class Float4x2dArrayBackground;
class Float4x2dArrayQtWrap;

// A simulated editor model that shows the visibility its measures give: the tracking and the
// features visibility maps, each sent to the background its page names (a model that measures
// only tracking sends no features map).
class VisibilityEditorModel : public SimulatedEditorModel {
    Q_OBJECT
    Q_PROPERTY(OndrixService::Float4x2dArrayBackground* trackingVisibilityBackground READ
                   trackingVisibilityBackground WRITE setTrackingVisibilityBackground NOTIFY
                       trackingVisibilityBackgroundChanged)
    Q_PROPERTY(OndrixService::Float4x2dArrayBackground* featuresVisibilityBackground READ
                   featuresVisibilityBackground WRITE setFeaturesVisibilityBackground NOTIFY
                       featuresVisibilityBackgroundChanged)

public:
    Float4x2dArrayBackground* trackingVisibilityBackground() const;
    void setTrackingVisibilityBackground(Float4x2dArrayBackground* background);
    Float4x2dArrayBackground* featuresVisibilityBackground() const;
    void setFeaturesVisibilityBackground(Float4x2dArrayBackground* background);

signals:
    void trackingVisibilityBackgroundChanged();
    void featuresVisibilityBackgroundChanged();
    void trackingVisibilityMapChanged(OndrixService::Float4x2dArrayQtWrap* map);
    void featuresVisibilityMapChanged(OndrixService::Float4x2dArrayQtWrap* map);

protected:
    explicit VisibilityEditorModel(QObject* parent = nullptr);

    // Sends each map to the background named now, once however often it is called.
    void connectVisibilityMaps();

private:
    QPointer<Float4x2dArrayBackground> m_trackingVisibilityBackground;
    QPointer<Float4x2dArrayBackground> m_featuresVisibilityBackground;
};

} // namespace OndrixService
