#pragma once

#include "engine/BasicMeshConstructor.h"

#include <QColor>
#include <QQuaternion>
#include <QVector3D>

#include <cstdint>

namespace OndrixQt3DEngine {

// Builds line drawings as independent segments (GL_LINES), one colour per vertex. Every builder
// appends and returns the constructor itself, so QML chains the calls; the environment editor
// also drives clear, setCurrentColor, circle and line from C++.
class LinedMeshConstructor : public BasicMeshConstructor {
    Q_OBJECT

public:
    // A half turn about z (scalar 0, vector (0, 0, 1)), not the identity: a circle without a
    // rotation starts at -x.
    static const QQuaternion defaultRotation;
    // The most segments a curve may have: larger counts (a -1 from QML arrives as 4294967295)
    // would try to allocate billions of vertices.
    static constexpr uint64_t kMaxSegmentsCount = 65536;

    explicit LinedMeshConstructor(QObject* parent = nullptr);

    QColor currentColor() const;
    uint64_t segmentsCount() const { return m_segmentsCount; }

public slots:
    // Lines from `position` along the rotated x (red), y (green) and z (blue) axes, `scale` long.
    OndrixQt3DEngine::LinedMeshConstructor* coordSyst(const QVector3D& position, const QQuaternion& rotation,
                                                      float scale = 1.0f);
    // Lines of length `scale` through `position` along the world x, y and z axes.
    OndrixQt3DEngine::LinedMeshConstructor* crossLine(const QVector3D& position, const QColor& color,
                                                      float scale);
    OndrixQt3DEngine::LinedMeshConstructor* ray(const QVector3D& tip);
    OndrixQt3DEngine::LinedMeshConstructor* line(const QVector3D& pointA, const QVector3D& pointB);
    OndrixQt3DEngine::LinedMeshConstructor* line(const QVector3D& pointA, const QVector3D& pointB,
                                                 const QColor& color);
    OndrixQt3DEngine::LinedMeshConstructor* line(const QVector3D& pointA, const QColor& colorA,
                                                 const QVector3D& pointB, const QColor& colorB);
    // A closed circle in the plane z = 0 of the rotated frame, moved to `center`.
    OndrixQt3DEngine::LinedMeshConstructor* circle(float radius, const QVector3D& center = QVector3D(),
                                                   const QQuaternion& rotation = defaultRotation);
    // A closed circle around `normal`; its axes are not normalised, so a normal at angle phi from
    // the y axis gives radius * sin(phi).
    OndrixQt3DEngine::LinedMeshConstructor* circle(float radius, const QVector3D& center,
                                                   const QVector3D& normal);
    // An elliptic arc from `startAngle` over `spanAngle` (radians), half-axes a along x, b along y.
    OndrixQt3DEngine::LinedMeshConstructor* arc(const QVector3D& center, float a, float b, float startAngle,
                                                float spanAngle, const QQuaternion& rotation);
    OndrixQt3DEngine::LinedMeshConstructor* ellipse(const QVector3D& center, float a, float b,
                                                    const QQuaternion& rotation);
    // Half-width a, half-height b, corners of `radius`: four edges, then four corner arcs.
    OndrixQt3DEngine::LinedMeshConstructor* roundedRectangle(const QVector3D& center, float a, float b,
                                                             float radius, const QQuaternion& rotation);
    // Colour of the vertices of builders that take none; segments already there keep theirs.
    OndrixQt3DEngine::LinedMeshConstructor* setCurrentColor(const QColor& currentColor);
    // Segments of every later curve; a count above kMaxSegmentsCount is refused and logged.
    OndrixQt3DEngine::LinedMeshConstructor* setSegmentsCount(uint segmentsCount);
    // Empties positions and colours; the current colour and the segment count stay.
    OndrixQt3DEngine::LinedMeshConstructor* clear();

private:
    void appendSegment(const QVector3D& a, uint32_t colorA, const QVector3D& b, uint32_t colorB);
    // N segments p(i)-p(i+1), i = 0 .. N-1, in the current colour; nothing for N = 0.
    template <class Point> void appendCurve(Point point);
    void appendArc(const QVector3D& center, float a, float b, float startAngle, float spanAngle,
                   const QQuaternion& rotation);

    uint32_t m_currentColor;
    uint64_t m_segmentsCount = 64;
};

} // namespace OndrixQt3DEngine
