/*
 * Holds the two backgrounds a page names and wires the map signals to them. The setters only store
 * a background and announce the change; no map flows until a derived model calls
 * connectVisibilityMaps, which it must do before emitting its first map. The backgrounds are held
 * by QPointer, so one that is destroyed reads as null here instead of dangling.
 */
#include "environment/VisibilityEditorModel.h"

#include "environment/Float4x2dArrayBackground.h"
#include "environment/Float4x2dArrayQtWrap.h"
#include "environment/QmlProperty.h"

namespace OndrixService {

VisibilityEditorModel::VisibilityEditorModel(QObject* parent) : SimulatedEditorModel(parent) {}

Float4x2dArrayBackground* VisibilityEditorModel::trackingVisibilityBackground() const {
    return m_trackingVisibilityBackground.data();
}

void VisibilityEditorModel::setTrackingVisibilityBackground(Float4x2dArrayBackground* background) {
    writeQmlProperty(qmlMethod("setTrackingVisibilityBackground").constData(), this,
                     m_trackingVisibilityBackground, background,
                     &VisibilityEditorModel::trackingVisibilityBackgroundChanged);
}

Float4x2dArrayBackground* VisibilityEditorModel::featuresVisibilityBackground() const {
    return m_featuresVisibilityBackground.data();
}

void VisibilityEditorModel::setFeaturesVisibilityBackground(Float4x2dArrayBackground* background) {
    writeQmlProperty(qmlMethod("setFeaturesVisibilityBackground").constData(), this,
                     m_featuresVisibilityBackground, background,
                     &VisibilityEditorModel::featuresVisibilityBackgroundChanged);
}

void VisibilityEditorModel::connectVisibilityMaps() {
    // A background that is not set is skipped, and setting one later does not connect it by
    // itself.
    if (m_trackingVisibilityBackground) {
        // The unique connection makes a repeated call harmless: without it, a second call would
        // deliver each map twice to the same background.
        connect(this, &VisibilityEditorModel::trackingVisibilityMapChanged,
                m_trackingVisibilityBackground.data(), &Float4x2dArrayBackground::onDataSourceChanged,
                Qt::UniqueConnection);
    }
    if (m_featuresVisibilityBackground) {
        connect(this, &VisibilityEditorModel::featuresVisibilityMapChanged,
                m_featuresVisibilityBackground.data(), &Float4x2dArrayBackground::onDataSourceChanged,
                Qt::UniqueConnection);
    }
}

} // namespace OndrixService
