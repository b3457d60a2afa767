/*
 * Takes simulation settings from the page as a variant, and leaves it to the derived model to
 * decide whether they count as a change.
 */
#include "environment/SimulatedEditorModel.h"

#include "environment/VuntSimulationSettingsSerializerQt.h"
#include "shell/QmlBoundary.h"

namespace OndrixService {

SimulatedEditorModel::SimulatedEditorModel(QObject* parent) : EditorModel(parent) {}

QVariant SimulatedEditorModel::serializedSimulationSettings() const {
    return simulationSettingsVariant(m_simulationSettings);
}

void SimulatedEditorModel::setSerializedSimulationSettings(const QVariant& value) {
    // Held in a local because the guard and the reader both use a pointer into its bytes.
    const QByteArray method = qmlMethod("setSerializedSimulationSettings");
    guardQmlCall(method.constData(), [&] {
        const auto settings = readSimulationSettings(value, method.constData());
        if (!settings || !simulationSettingsDiffer(*settings)) {
            return;
        }
        m_simulationSettings = *settings;
        simulationSettingsChanged();
        emit serializedSimulationSettingsChanged();
    });
}

} // namespace OndrixService
