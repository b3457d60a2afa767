/*
 * Turns drawing calls into pairs of vertices. The builders compute end points and pass them to
 * appendSegment(), directly or, for curves, through appendCurve(), which samples a point function
 * once per step. The current colour and the segment count are state read at the time of the call,
 * so they must be set before the builder they are meant for; builders that take a colour, and
 * coordSyst(), leave the current colour out of it.
 */
#include "engine/LinedMeshConstructor.h"

#include "shell/Logging.h"

#include <QDebug>

#include <cmath>
#include <cstring>

namespace OndrixQt3DEngine {

namespace {

// Single-precision angles, as the curves have always been computed.
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kThreeHalvesPi = 4.712389f;

uint32_t colorWord(const QColor& color) {
    return BasicMeshConstructor::packColor(uint8_t(color.red()), uint8_t(color.green()),
                                           uint8_t(color.blue()), uint8_t(color.alpha()));
}

} // namespace

const QQuaternion LinedMeshConstructor::defaultRotation(0.0f, 0.0f, 0.0f, 1.0f);

LinedMeshConstructor::LinedMeshConstructor(QObject* parent)
    : BasicMeshConstructor(parent), m_currentColor(packColor(0, 0, 0, 255)) {
    m_primitiveMode = 1; // GL_LINES
}

QColor LinedMeshConstructor::currentColor() const {
    // The bytes are read in memory order, so this relies on packColor() putting red at the lowest
    // address and alpha at the highest.
    uint8_t bytes[4];
    std::memcpy(bytes, &m_currentColor, sizeof bytes);
    return QColor(bytes[0], bytes[1], bytes[2], bytes[3]);
}

// Adds two positions and two colours together. This keeps both arrays the same length and the
// vertex count even; a single stray vertex would shift the pairing of every segment after it.
void LinedMeshConstructor::appendSegment(const QVector3D& a, uint32_t colorA, const QVector3D& b,
                                         uint32_t colorB) {
    m_positions.append(a);
    m_positions.append(b);
    m_colors.append(colorA);
    m_colors.append(colorB);
}

// Calls point(i) for i = 0 to N, so N segments take N + 1 evaluations but store 2N vertices: 4
// segments evaluate 5 points and append 8 vertices.
template <class Point> void LinedMeshConstructor::appendCurve(Point point) {
    const uint64_t segments = m_segmentsCount;
    // The callers have already divided by this count to get their step. Returning before point(0)
    // keeps that quotient from reaching a vertex.
    if (segments == 0)
        return;
    // The casts to int hold because setSegmentsCount() caps the count at 65536, which makes at
    // most 131072 new vertices per curve.
    m_positions.reserve(m_positions.size() + int(2 * segments));
    m_colors.reserve(m_colors.size() + int(2 * segments));
    // The end of one segment is the start of the next; each point is computed once.
    QVector3D start = point(0);
    for (uint64_t i = 0; i < segments; ++i) {
        const QVector3D end = point(i + 1);
        appendSegment(start, m_currentColor, end, m_currentColor);
        start = end;
    }
}

LinedMeshConstructor* LinedMeshConstructor::coordSyst(const QVector3D& position, const QQuaternion& rotation,
                                                      float scale) {
    appendSegment(position, packColor(255, 0, 0, 255),
                  position + rotation.rotatedVector(QVector3D(scale, 0, 0)), packColor(255, 0, 0, 255));
    appendSegment(position, packColor(0, 255, 0, 255),
                  position + rotation.rotatedVector(QVector3D(0, scale, 0)), packColor(0, 255, 0, 255));
    appendSegment(position, packColor(0, 0, 255, 255),
                  position + rotation.rotatedVector(QVector3D(0, 0, scale)), packColor(0, 0, 255, 255));
    return this;
}

LinedMeshConstructor* LinedMeshConstructor::crossLine(const QVector3D& position, const QColor& color,
                                                      float scale) {
    const uint32_t word = colorWord(color);
    // Half the length goes to each side, so scale 2 at the origin draws the x line from (1, 0, 0)
    // to (-1, 0, 0).
    const float half = scale / 2.0f;
    for (const QVector3D& axis : {QVector3D(1, 0, 0), QVector3D(0, 1, 0), QVector3D(0, 0, 1)})
        appendSegment(position + half * axis, word, position - half * axis, word);
    return this;
}

LinedMeshConstructor* LinedMeshConstructor::ray(const QVector3D& tip) {
    // The default-constructed vector is the origin, where the ray starts.
    appendSegment(QVector3D(), m_currentColor, tip, m_currentColor);
    return this;
}

LinedMeshConstructor* LinedMeshConstructor::line(const QVector3D& pointA, const QVector3D& pointB) {
    appendSegment(pointA, m_currentColor, pointB, m_currentColor);
    return this;
}

LinedMeshConstructor* LinedMeshConstructor::line(const QVector3D& pointA, const QVector3D& pointB,
                                                 const QColor& color) {
    const uint32_t word = colorWord(color);
    appendSegment(pointA, word, pointB, word);
    return this;
}

LinedMeshConstructor* LinedMeshConstructor::line(const QVector3D& pointA, const QColor& colorA,
                                                 const QVector3D& pointB, const QColor& colorB) {
    appendSegment(pointA, colorWord(colorA), pointB, colorWord(colorB));
    return this;
}

LinedMeshConstructor* LinedMeshConstructor::circle(float radius, const QVector3D& center,
                                                   const QQuaternion& rotation) {
    const float step = kTwoPi / float(m_segmentsCount);
    appendCurve([&](uint64_t i) {
        // The angle is multiplied out from i instead of summed up, so rounding errors do not pile
        // up along the curve. With 64 segments the step is about 0.098 and i = 16 is a quarter
        // turn. The last point is computed at the full turn, not copied from the first, so the two
        // may differ by rounding.
        const float angle = step * float(i);
        return center +
               rotation.rotatedVector(QVector3D(radius * std::cos(angle), radius * std::sin(angle), 0.0f));
    });
    return this;
}

LinedMeshConstructor* LinedMeshConstructor::circle(float radius, const QVector3D& center,
                                                   const QVector3D& normal) {
    QVector3D u;
    QVector3D v;
    // u and v span the circle's plane. The general branch crosses the y axis with the normal,
    // which is zero for the normal (0, 1, 0) and would shrink the circle to a point, so the x axis
    // helps out here: v becomes (0, 0, -1) and u (1, 0, 0).
    if (qFuzzyCompare(normal, QVector3D(0.0f, 1.0f, 0.0f))) {
        v = QVector3D::crossProduct(normal, QVector3D(1.0f, 0.0f, 0.0f));
        u = QVector3D::crossProduct(v, normal);
    } else {
        // For the normal (0, 0, 1) this gives u = (1, 0, 0) and v = (0, 1, 0), a circle in the xy
        // plane.
        u = QVector3D::crossProduct(QVector3D(0.0f, 1.0f, 0.0f), normal);
        v = QVector3D::crossProduct(normal, u);
    }
    const float step = kTwoPi / float(m_segmentsCount);
    appendCurve([&](uint64_t i) {
        const float angle = step * float(i);
        return center + (radius * std::cos(angle)) * u + (radius * std::sin(angle)) * v;
    });
    return this;
}

// The angle is the ellipse's parameter, not the direction seen from the centre, unless a equals b:
// with a = 2 and b = 1, an angle of 45 degrees gives (1.41, 0.71), which lies at about 27 degrees.
// A negative span runs the other way round.
void LinedMeshConstructor::appendArc(const QVector3D& center, float a, float b, float startAngle,
                                     float spanAngle, const QQuaternion& rotation) {
    const float step = spanAngle / float(m_segmentsCount);
    appendCurve([&](uint64_t i) {
        const float angle = step * float(i) + startAngle;
        return center + rotation.rotatedVector(QVector3D(a * std::cos(angle), b * std::sin(angle), 0.0f));
    });
}

LinedMeshConstructor* LinedMeshConstructor::arc(const QVector3D& center, float a, float b, float startAngle,
                                                float spanAngle, const QQuaternion& rotation) {
    appendArc(center, a, b, startAngle, spanAngle, rotation);
    return this;
}

LinedMeshConstructor* LinedMeshConstructor::ellipse(const QVector3D& center, float a, float b,
                                                    const QQuaternion& rotation) {
    appendArc(center, a, b, 0.0f, kTwoPi, rotation);
    return this;
}

// With a = 2, b = 1 and radius 0.25, the top edge runs from (-1.75, 1) to (1.75, 1) and the right
// one from (2, -0.75) to (2, 0.75). The first corner's centre is (1.75, 0.75), so its arc goes
// from (2, 0.75) to (1.75, 1) and joins both edges.
LinedMeshConstructor* LinedMeshConstructor::roundedRectangle(const QVector3D& center, float a, float b,
                                                             float radius, const QQuaternion& rotation) {
    const float r = radius;
    const auto at = [&](float x, float y) { return center + rotation.rotatedVector(QVector3D(x, y, 0.0f)); };
    line(at(r - a, -b), at(a - r, -b));
    line(at(r - a, b), at(a - r, b));
    line(at(a, r - b), at(a, b - r));
    line(at(-a, r - b), at(-a, b - r));
    // Each corner's centre is given in the rotated frame, like the edges.
    appendArc(at(a - r, b - r), r, r, 0.0f, kHalfPi, rotation);
    // The corners follow counter-clockwise from the top right in the rotated frame, each a quarter
    // turn starting where the one before ended.
    appendArc(at(r - a, b - r), r, r, kHalfPi, kHalfPi, rotation);
    appendArc(at(r - a, r - b), r, r, kPi, kHalfPi, rotation);
    appendArc(at(a - r, r - b), r, r, kThreeHalvesPi, kHalfPi, rotation);
    return this;
}

LinedMeshConstructor* LinedMeshConstructor::setCurrentColor(const QColor& currentColor) {
    m_currentColor = colorWord(currentColor);
    return this;
}

LinedMeshConstructor* LinedMeshConstructor::setSegmentsCount(uint segmentsCount) {
    // Zero is accepted: later curves then append nothing, and a rounded rectangle keeps just its
    // four edges.
    if (segmentsCount > kMaxSegmentsCount) {
        qCWarning(OndrixService::lcEngine)
            << "A lined mesh's segment count" << segmentsCount << "is refused (at most" << kMaxSegmentsCount
            << "); it stays" << m_segmentsCount;
        return this;
    }
    m_segmentsCount = segmentsCount;
    return this;
}

LinedMeshConstructor* LinedMeshConstructor::clear() {
    m_positions.clear();
    m_colors.clear();
    return this;
}

} // namespace OndrixQt3DEngine
