#pragma once

#include "environment/EditorModel.h"
#include "environment/core/VuntSimulationSettings.h"

#include <QVariant>

namespace OndrixService {

// An editor model that measures with the simulation settings its page hands it, as the 20-byte
// record. A shorter record is logged and changes nothing; which readable record is a change is
// each model's own rule. A change is held, then the model acts on it, then it is signalled, so
// a listener already finds the model brought up to the new settings.
class SimulatedEditorModel : public EditorModel {
    Q_OBJECT
    Q_PROPERTY(QVariant serializedSimulationSettings READ serializedSimulationSettings WRITE
                   setSerializedSimulationSettings NOTIFY serializedSimulationSettingsChanged)

public:
    // The record of the settings held.
    virtual QVariant serializedSimulationSettings() const;
    void setSerializedSimulationSettings(const QVariant& value);
    const VuntSimulationSettings& simulationSettings() const { return m_simulationSettings; }

signals:
    void serializedSimulationSettingsChanged();

protected:
    explicit SimulatedEditorModel(QObject* parent = nullptr);

    // The model's change rule: whether settings read from a write differ from those held.
    virtual bool simulationSettingsDiffer(const VuntSimulationSettings& next) const = 0;
    // What a change sets off in the model, with the new settings held.
    virtual void simulationSettingsChanged() {}

    // The rules the models choose from: any record at all; a record of other bytes; other
    // values (a NaN is never equal to itself).
    static bool everyRecord(const VuntSimulationSettings&, const VuntSimulationSettings&) { return true; }
    static bool otherRecord(const VuntSimulationSettings& next, const VuntSimulationSettings& held) {
        return next.serialize() != held.serialize();
    }
    static bool otherValues(const VuntSimulationSettings& next, const VuntSimulationSettings& held) {
        return !(next == held);
    }

private:
    VuntSimulationSettings m_simulationSettings;
};

} // namespace OndrixService
