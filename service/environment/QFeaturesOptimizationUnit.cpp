/*
 * Stores a unit's two qualities and its genes, each through the shared QML property write, which
 * skips equal values. All three setters emit the same signal, so changing one value makes bindings
 * on the other two evaluate again as well.
 */
#include "environment/QFeaturesOptimizationUnit.h"

#include "environment/QmlProperty.h"

namespace OndrixService {

void QFeaturesOptimizationUnit::setFeaturesQuality(double quality) {
    writeQmlProperty("QFeaturesOptimizationUnit::setFeaturesQuality", this, m_featuresQuality, quality,
                     &QFeaturesOptimizationUnit::somethingChanged);
}

void QFeaturesOptimizationUnit::setTrackingQuality(double quality) {
    writeQmlProperty("QFeaturesOptimizationUnit::setTrackingQuality", this, m_trackingQuality, quality,
                     &QFeaturesOptimizationUnit::somethingChanged);
}

void QFeaturesOptimizationUnit::setGenes(const QVariantList& genes) {
    writeQmlProperty("QFeaturesOptimizationUnit::setGenes", this, m_genes, genes,
                     &QFeaturesOptimizationUnit::somethingChanged);
}

} // namespace OndrixService
