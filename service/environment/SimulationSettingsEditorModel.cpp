/*
 * Turns the five simulation settings into a flat list of RGBA reals that a page can draw as the
 * kernel preview. When the settings change, the kernel is sampled anew, one colour of four reals
 * is appended per cell, and the picture's size and data are announced. The page can also write
 * both properties itself, and such values last until the next settings change replaces them.
 */
#include "environment/SimulationSettingsEditorModel.h"

#include "environment/FieldTextureBackground.h"
#include "environment/QmlProperty.h"
#include "environment/VuntSimulationSettingsSerializerQt.h"
#include "environment/core/VisibilityKernel.h"
#include "shell/QmlBoundary.h"

namespace OndrixService {

SimulationSettingsEditorModel::SimulationSettingsEditorModel(QObject* parent)
    : SimulatedEditorModel(parent) {}

void SimulationSettingsEditorModel::appendColour(QVector<qreal>& data, float v) {
    // Each channel blends linearly from the pale colour to 1, so v = 0.5 gives 0.8, 0.89 and 0.95.
    // Nothing is clamped, so v is expected within 0 to 1.
    data.append((1.0f - v) * 0.6f + v * 1.0f);
    data.append((1.0f - v) * 0.78f + v * 1.0f);
    data.append((1.0f - v) * 0.9f + v * 1.0f);
    data.append(1.0f);
}

void SimulationSettingsEditorModel::simulationSettingsChanged() {
    const Array2d<float> kernel = makeVisibilityKernelGrid(simulationSettings(), kPreviewCellSize,
                                                           {kPreviewHalfExtent, kPreviewHalfExtent});
    const int side = 2 * kPreviewHalfExtent + 1;
    m_textureSize = QSize(side, side);
    m_textureData.clear();
    m_textureData.reserve(side * side * 4);
    for (int y = -kPreviewHalfExtent; y <= kPreviewHalfExtent; ++y) {
        for (int x = -kPreviewHalfExtent; x <= kPreviewHalfExtent; ++x) {
            appendColour(m_textureData, kernel(x, y));
        }
    }
    // Both members are complete before the first signal, so a slot that reads size and data
    // together finds 101 x 101 pixels and their 40804 reals.
    emit textureSizeChanged();
    emit textureDataChanged();
}

void SimulationSettingsEditorModel::setTextureData(const QVector<qreal>& data) {
    guardQmlCall("SimulationSettingsEditorModel::setTextureData", [&] {
        if (!sameTextureData(m_textureData, data)) {
            m_textureData = data;
            emit textureDataChanged();
        }
    });
}

void SimulationSettingsEditorModel::setTextureSize(const QSize& size) {
    writeQmlProperty("SimulationSettingsEditorModel::setTextureSize", this, m_textureSize, size,
                     &SimulationSettingsEditorModel::textureSizeChanged);
}

} // namespace OndrixService
