/*
 * Loads the floor picture and its text description from the application's data folder into the
 * texture values. load() makes every check that can refuse the picture before it changes any
 * member, then stores pixels and size together, signals them, and reads the description last.
 */
#include "environment/ImageFieldBackground.h"

#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>

namespace OndrixService {

namespace {
// Channel bytes become reals by this factor, so 255 reads 0.99609375.
constexpr double kChannelScale = 0.00390625;
} // namespace

ImageFieldBackground::ImageFieldBackground(QObject* parent) : FieldTextureBackground(parent) {}

QString ImageFieldBackground::dataFolder() {
    static const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder;
}

QString ImageFieldBackground::imagePath() {
    return dataFolder() + QStringLiteral("/backgroundImage.png");
}

QString ImageFieldBackground::descriptionPath() {
    return dataFolder() + QStringLiteral("/backgroundDescription.txt");
}

void ImageFieldBackground::load() {
    guardQmlCall("ImageFieldBackground::load", [&] {
        const QString description = descriptionPath();
        QImageReader reader(imagePath());
        // The header tells the size; a picture too large (or of no known size) is not read.
        const QSize size = reader.size();
        // Widened before multiplying, since 65536 x 65536 would overflow an int. The limit also
        // keeps the int product width * height * 4 below in range: at most 16777216.
        if (!size.isValid() || static_cast<qint64>(size.width()) * size.height() > kMaxImagePixels) {
            if (size.isValid()) {
                qCWarning(lcEnvironment).nospace()
                    << "ImageFieldBackground::load: the picture of " << size.width() << " x " << size.height()
                    << " pixels exceeds " << kMaxImagePixels << " pixels";
            }
            return;
        }
        QImage image;
        if (!reader.read(&image) || !QFileInfo::exists(description)) {
            return;
        }
        // Gives each pixel the QRgb layout the cast below relies on, with colours not multiplied
        // by alpha.
        image = image.convertToFormat(QImage::Format_ARGB32);
        const int width = image.width();
        const int height = image.height();

        QVector<qreal>& values = data();
        values.fill(0, width > 0 && height > 0 ? width * height * 4 : 0);
        // Texture rows run from the bottom of the picture up.
        for (int row = 0; row < height; ++row) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
            // In a picture of 3 rows, row 0 is written at offset 2 * width * 4 and row 2 at 0.
            qreal* out = values.data() + static_cast<qsizetype>(height - 1 - row) * width * 4;
            for (int column = 0; column < width; ++column) {
                const QRgb pixel = line[column];
                out[column * 4 + 0] = qRed(pixel) * kChannelScale;
                out[column * 4 + 1] = qGreen(pixel) * kChannelScale;
                out[column * 4 + 2] = qBlue(pixel) * kChannelScale;
                out[column * 4 + 3] = qAlpha(pixel) * kChannelScale;
            }
        }
        // The result is not needed: both signals follow each successful load, and go out only once
        // size and values match.
        storeSize(QSize(width, height));
        emit textureSizeChanged();
        emit textureDataChanged();

        // Keys absent from the file keep the values they had before.
        readDescription(description);
        emit descriptionChanged();
    });
}

void ImageFieldBackground::readDescription(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        // "imageWidth: 12.5" gives the key "imageWidth" and the value 12.5. The key is not
        // trimmed, so a space before it or before the colon makes the line unknown; text after a
        // second colon is dropped.
        const QStringList parts = line.split(QLatin1Char(':'));
        if (parts.size() < 2) {
            continue;
        }
        // A value that is not a number reads 0; a later line overrides an earlier one.
        const QString& key = parts[0];
        const QString value = parts[1].trimmed();
        if (key == QLatin1String("imageWidth")) {
            m_imageWidthMeters = value.toDouble();
        } else if (key == QLatin1String("imageOffsetX")) {
            m_imageOffsetMeters.setX(value.toFloat());
        } else if (key == QLatin1String("imageOffsetY")) {
            m_imageOffsetMeters.setY(value.toFloat());
        }
    }
}

} // namespace OndrixService
