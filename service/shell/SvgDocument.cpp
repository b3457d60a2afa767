#include "shell/SvgDocument.h"

#include <QSvgRenderer>
#include <QUrl>
#include <QtGlobal>

namespace OndrixService {

SvgDocument::SvgDocument() : QObject(nullptr), renderer(new QSvgRenderer(this)) {}

SvgDocument::~SvgDocument() = default;

QString SvgDocument::localPath(const QString& name) {
    if (name.startsWith(QLatin1String("qrc:"), Qt::CaseInsensitive)) {
        return QLatin1Char(':') + QUrl(name).path();
    }
    if (name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        return QUrl(name).toLocalFile();
    }
    return name;
}

void SvgDocument::setFileName(const QString& name) {
    fileName_ = name;
    // A failed load empties a renderer, so load into a new one and keep the old picture unless
    // the new one is good.
    auto* loaded = new QSvgRenderer(this);
    if (!loaded->load(localPath(name))) {
        delete loaded;
        return;
    }
    delete renderer;
    renderer = loaded;

    viewBox_ = renderer->viewBoxF();
    emit viewBoxChanged();
    defaultSize_ = renderer->defaultSize();
    emit defaultSizeChanged();
    isValid_ = renderer->isValid();
    emit isValidChanged();
}

void SvgDocument::setViewBox(const QRectF& viewBox) {
    if (qFuzzyCompare(viewBox_.x(), viewBox.x()) && qFuzzyCompare(viewBox_.y(), viewBox.y()) &&
        qFuzzyCompare(viewBox_.width(), viewBox.width()) &&
        qFuzzyCompare(viewBox_.height(), viewBox.height())) {
        return;
    }
    viewBox_ = viewBox;
    emit viewBoxChanged();
}

void SvgDocument::setDefaultSize(const QSize& size) {
    if (defaultSize_ == size) {
        return;
    }
    defaultSize_ = size;
    emit defaultSizeChanged();
}

void SvgDocument::setIsValid(bool valid) {
    if (isValid_ == valid) {
        return;
    }
    isValid_ = valid;
    emit isValidChanged();
}

QRectF SvgDocument::getElementBoundRect(QString elementId) {
    if (!renderer->isValid() || !renderer->elementExists(elementId)) {
        return QRectF();
    }
    return renderer->boundsOnElement(elementId);
}

bool SvgDocument::elementExists(QString elementId) {
    return renderer->isValid() && renderer->elementExists(elementId);
}

QRectF SvgDocument::viewBox() {
    return viewBox_;
}

bool SvgDocument::isValid() {
    return isValid_;
}

QSize SvgDocument::defaultSize() {
    return defaultSize_;
}

} // namespace OndrixService
