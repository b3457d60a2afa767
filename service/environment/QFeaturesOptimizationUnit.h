#pragma once

#include <QObject>
#include <QVariantList>

namespace OndrixService {

// One unit of the features optimiser's population as the features generator page shows it:
// both qualities and the genes (one option index per bar).
class QFeaturesOptimizationUnit : public QObject {
    Q_OBJECT
    Q_PROPERTY(double featuresQuality READ featuresQuality WRITE setFeaturesQuality NOTIFY somethingChanged)
    Q_PROPERTY(double trackingQuality READ trackingQuality WRITE setTrackingQuality NOTIFY somethingChanged)
    Q_PROPERTY(QVariantList genes READ genes WRITE setGenes NOTIFY somethingChanged)

public:
    explicit QFeaturesOptimizationUnit(QObject* parent = nullptr) : QObject(parent) {}

    double featuresQuality() const { return m_featuresQuality; }
    void setFeaturesQuality(double quality);
    double trackingQuality() const { return m_trackingQuality; }
    void setTrackingQuality(double quality);
    QVariantList genes() const { return m_genes; }
    void setGenes(const QVariantList& genes);

signals:
    void somethingChanged();

private:
    double m_featuresQuality = 0;
    double m_trackingQuality = 0;
    QVariantList m_genes;
};

} // namespace OndrixService
