#pragma once

#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>

class QSvgRenderer;

namespace OndrixService {

// An SVG picture for QML pages that draw over it: its view box, natural size and the bounds of
// named elements, in the picture's own coordinates. fileName takes a path, a "file:" URL or a
// "qrc:" URL.
class SvgDocument : public QObject {
    Q_OBJECT
    // Every write loads the file again; fileNameChanged comes only with another name.
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    Q_PROPERTY(QRectF viewBox READ viewBox WRITE setViewBox NOTIFY viewBoxChanged)
    Q_PROPERTY(QSize defaultSize READ defaultSize WRITE setDefaultSize NOTIFY defaultSizeChanged)
    Q_PROPERTY(bool isValid READ isValid WRITE setIsValid NOTIFY isValidChanged)
public:
    SvgDocument();
    ~SvgDocument() override;

    QString fileName() const { return m_fileName; }
    // Loads the picture. On failure only fileName changes: the previous picture, its properties
    // and its element bounds stay as they were, and nothing is emitted.
    void setFileName(const QString& name);

    void setViewBox(const QRectF& viewBox);
    void setDefaultSize(const QSize& size);
    void setIsValid(bool valid);

    // The file path that fileName names ("qrc:/a.svg" -> ":/a.svg", "file:///a.svg" -> "/a.svg").
    static QString localPath(const QString& name);

public slots:
    QRectF getElementBoundRect(QString elementId);
    bool elementExists(QString elementId);
    QRectF viewBox();
    bool isValid();
    QSize defaultSize();

signals:
    void fileNameChanged();
    void viewBoxChanged();
    void defaultSizeChanged();
    void isValidChanged();

private:
    QSvgRenderer* m_renderer;
    QString m_fileName;
    QRectF m_viewBox;
    QSize m_defaultSize;
    bool m_isValid = false;
};

} // namespace OndrixService
