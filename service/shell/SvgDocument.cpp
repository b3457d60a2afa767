/*
 * Loads an SVG picture and reports its view box, size and element bounds. setFileName resolves the
 * name through localPath, loads into a fresh renderer and, on success, copies that renderer's
 * values into the members the getters return. Element queries ask the renderer itself, so values
 * written through the setters do not affect them.
 */
#include "shell/SvgDocument.h"

#include <QSvgRenderer>
#include <QUrl>
#include <QtGlobal>

namespace OndrixService {

SvgDocument::SvgDocument() : QObject(nullptr), m_renderer(new QSvgRenderer(this)) {}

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
    if (name != m_fileName) {
        m_fileName = name;
        emit fileNameChanged();
    }
    // A failed load empties a renderer, so load into a new one and keep the old picture unless
    // the new one is good.
    auto* loaded = new QSvgRenderer(this);
    if (!loaded->load(localPath(name))) {
        delete loaded;
        return;
    }
    delete m_renderer;
    m_renderer = loaded;

    // Each signal follows its own member, so a slot on viewBoxChanged still reads the old size and
    // validity. The signals come even when the values are equal.
    m_viewBox = m_renderer->viewBoxF();
    emit viewBoxChanged();
    m_defaultSize = m_renderer->defaultSize();
    emit defaultSizeChanged();
    m_isValid = m_renderer->isValid();
    emit isValidChanged();
}

void SvgDocument::setViewBox(const QRectF& viewBox) {
    // The comparison is relative: 100 and 100.00000000001 count as equal, but 0 equals only 0, so
    // the smallest step away from it is a change.
    if (qFuzzyCompare(m_viewBox.x(), viewBox.x()) && qFuzzyCompare(m_viewBox.y(), viewBox.y()) &&
        qFuzzyCompare(m_viewBox.width(), viewBox.width()) &&
        qFuzzyCompare(m_viewBox.height(), viewBox.height())) {
        return;
    }
    m_viewBox = viewBox;
    emit viewBoxChanged();
}

void SvgDocument::setDefaultSize(const QSize& size) {
    if (m_defaultSize == size) {
        return;
    }
    m_defaultSize = size;
    emit defaultSizeChanged();
}

void SvgDocument::setIsValid(bool valid) {
    if (m_isValid == valid) {
        return;
    }
    m_isValid = valid;
    emit isValidChanged();
}

QRectF SvgDocument::getElementBoundRect(QString elementId) {
    // An unknown id and an invalid picture both give a null rectangle.
    if (!m_renderer->isValid() || !m_renderer->elementExists(elementId)) {
        return QRectF();
    }
    return m_renderer->boundsOnElement(elementId);
}

bool SvgDocument::elementExists(QString elementId) {
    return m_renderer->isValid() && m_renderer->elementExists(elementId);
}

QRectF SvgDocument::viewBox() {
    return m_viewBox;
}

bool SvgDocument::isValid() {
    return m_isValid;
}

QSize SvgDocument::defaultSize() {
    return m_defaultSize;
}

} // namespace OndrixService
