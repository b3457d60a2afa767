#pragma once

#include <QObject>
#include <QSize>
#include <QVector>

namespace OndrixService {

// What the field view binds to a texture: a flat list of reals, four per cell or pixel, rows
// from the first, and the size in cells or pixels. The two backgrounds (a per-cell map, the
// floor picture) differ only in where the values come from.
class FieldTextureBackground : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVector<qreal> textureData READ textureData WRITE setTextureData NOTIFY textureDataChanged)
    Q_PROPERTY(QSize textureSize READ textureSize WRITE setTextureSize NOTIFY textureSizeChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit FieldTextureBackground(QObject* parent = nullptr);

    QVector<qreal> textureData() const { return m_textureData; }
    // Stored and signalled only when the values differ (a NaN always differs).
    void setTextureData(const QVector<qreal>& data);
    QSize textureSize() const { return m_textureSize; }
    void setTextureSize(const QSize& size);
    bool enabled() const { return m_enabled; }
    // Always signalled, also with the current value.
    void setEnabled(bool enabled);

signals:
    void textureDataChanged();
    void textureSizeChanged();
    void enabledChanged();

protected:
    // For the subclasses' own loading, which signals in its own order.
    QVector<qreal>& data() { return m_textureData; }
    // Stores the size; true when it changed.
    bool storeSize(const QSize& size);

private:
    QVector<qreal> m_textureData;
    QSize m_textureSize;
    bool m_enabled = true;
};

// Equal lengths and equal elements; a NaN element never equals anything.
bool sameTextureData(const QVector<qreal>& a, const QVector<qreal>& b);

} // namespace OndrixService
