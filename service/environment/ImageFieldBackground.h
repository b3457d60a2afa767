#pragma once

#include "environment/FieldTextureBackground.h"

#include <QString>
#include <QVector2D>

namespace OndrixService {

// The floor picture under the field: "backgroundImage.png" and "backgroundDescription.txt" in
// the application's data folder. The system never writes either file; the user puts them there.
class ImageFieldBackground : public FieldTextureBackground {
    Q_OBJECT
    Q_PROPERTY(double imageWidthMeters READ imageWidthMeters NOTIFY descriptionChanged)
    Q_PROPERTY(QVector2D imageOffsetMeters READ imageOffsetMeters NOTIFY descriptionChanged)

public:
    // Larger pictures are refused as unreadable before their pixels are read: each pixel
    // becomes four reals for the texture (128 MiB at this limit).
    static constexpr qint64 kMaxImagePixels = 2048 * 2048;

    explicit ImageFieldBackground(QObject* parent = nullptr);

    double imageWidthMeters() const { return m_imageWidthMeters; }
    QVector2D imageOffsetMeters() const { return m_imageOffsetMeters; }

    // The data folder, fixed the first time it is asked for.
    static QString dataFolder();
    static QString imagePath();
    static QString descriptionPath();

    // Reads both files. A missing or unreadable picture (or one above the pixel limit) or a
    // missing description leaves everything as it was, without a signal.
    Q_INVOKABLE void load();

signals:
    void descriptionChanged();

private:
    void readDescription(const QString& path);

    double m_imageWidthMeters = 1;
    QVector2D m_imageOffsetMeters;
};

} // namespace OndrixService
