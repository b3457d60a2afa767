#pragma once

#include "environment/SimulatedEditorModel.h"

#include <QSize>
#include <QVector>

namespace OndrixService {

// The simulation settings page's model: the five settings and a preview of the visibility
// kernel they give, 101 x 101 pixels over plus or minus 5 m around the camera's foot point.
class SimulationSettingsEditorModel : public SimulatedEditorModel {
    Q_OBJECT
    Q_PROPERTY(QVector<qreal> textureData READ textureData WRITE setTextureData NOTIFY textureDataChanged)
    Q_PROPERTY(QSize textureSize READ textureSize WRITE setTextureSize NOTIFY textureSizeChanged)

public:
    // Kernel steps of the preview: 0.1 m, 50 each way.
    static constexpr float kPreviewCellSize = 0.1f;
    static constexpr int kPreviewHalfExtent = 50;

    explicit SimulationSettingsEditorModel(QObject* parent = nullptr);

    QVector<qreal> textureData() const { return m_textureData; }
    void setTextureData(const QVector<qreal>& data);
    QSize textureSize() const { return m_textureSize; }
    void setTextureSize(const QSize& size);

    // A kernel value as the preview's colour: 0 pale blue-grey, 1 white.
    static void appendColour(QVector<qreal>& data, float value);

signals:
    void textureDataChanged();
    void textureSizeChanged();

protected:
    // Every readable record rebuilds the preview and signals, the same settings too: the page
    // shows what it was handed.
    bool simulationSettingsDiffer(const VuntSimulationSettings& next) const override {
        return everyRecord(next, simulationSettings());
    }
    void simulationSettingsChanged() override;

private:
    QVector<qreal> m_textureData;
    QSize m_textureSize;
};

} // namespace OndrixService
