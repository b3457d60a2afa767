/*
 * Keeps per-instance float records on the CPU and mirrors them into one OpenGL buffer for
 * instanced drawing. Setters change the CPU copy and mark records dirty; bind sends what changed
 * and points the shader's attributes at the buffer, and unbind restores the attribute state after
 * the draw. Only bind uploads, so many changes between two draws cost one upload. A layout has to
 * be set before bind has any effect.
 */
#include "engine/InstanceBuffer.h"

#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace OndrixQt3DEngine {

namespace {

// Room kept past the count when the buffer grows, so that bars added one by one do not make a
// new buffer each.
int capacityFor(int count) {
    // A count of 4 gives room for 16 records, a count of 100 room for 150.
    return std::max(16, count + count / 2);
}

} // namespace

InstanceBuffer::InstanceBuffer(QObject* parent) : OpenGlEngineObject(parent) {}

// A shared GL resource: destroyed without a current context, Qt frees it the next time a context
// of the share group is made current.
InstanceBuffer::~InstanceBuffer() {
    if (m_buffer.isCreated())
        m_buffer.destroy();
}

// Offsets and stride are counted in floats: sizes 3, 4 and 1 give offsets 0, 3 and 7 and a stride
// of 8. The new layout is built aside and stored only after every attribute passed, so a refusal
// leaves the old layout and its records intact.
bool InstanceBuffer::setLayout(const QVector<QPair<QByteArray, int>>& attributes) {
    QVector<Attribute> layout;
    QSet<QByteArray> names;
    int offset = 0;
    if (attributes.size() > kMaxAttributes) {
        qCWarning(OndrixService::lcEngine)
            << "InstanceBuffer: more than" << kMaxAttributes << "attributes; the layout is refused";
        return false;
    }
    for (const auto& [name, tupleSize] : attributes) {
        if (name.isEmpty() || tupleSize < 1 || tupleSize > kMaxTupleSize || names.contains(name)) {
            qCWarning(OndrixService::lcEngine).nospace()
                << "InstanceBuffer: the attribute \"" << name << "\" of size " << tupleSize
                << " is unnamed, repeated or not of 1 to " << kMaxTupleSize
                << " floats; the layout is refused";
            return false;
        }
        names.insert(name);
        layout.append({name, tupleSize, offset});
        offset += tupleSize;
    }
    // The same layout again keeps the records: nothing changed.
    if (layout == m_attributes)
        return true;
    m_attributes = layout;
    m_stride = offset;
    // Old records have no meaning under another stride, so all become zeros while the count stays.
    // The refill flag makes the next upload send everything, which is why no single record needs
    // marking.
    m_data.assign(std::size_t(m_count) * std::size_t(m_stride), 0.0f);
    m_dirty.clear();
    m_dirtyMark.assign(std::size_t(m_count), 0);
    m_refill = true;
    emit layoutChanged();
    emit instancesChanged();
    return true;
}

QVariantList InstanceBuffer::layoutList() const {
    QVariantList list;
    for (const Attribute& attribute : m_attributes)
        list.append(QVariantMap{{QStringLiteral("name"), QString::fromLatin1(attribute.name)},
                                {QStringLiteral("size"), attribute.tupleSize}});
    return list;
}

void InstanceBuffer::setLayoutList(const QVariantList& layout) {
    OndrixService::guardQmlCall("InstanceBuffer::setLayout", [&] {
        QVector<QPair<QByteArray, int>> attributes;
        for (const QVariant& entry : layout) {
            const QVariantMap map = entry.toMap();
            attributes.append({map.value(QStringLiteral("name")).toString().toLatin1(),
                               map.value(QStringLiteral("size")).toInt()});
        }
        setLayout(attributes);
    });
}

// Out-of-range counts are clamped, not refused. Records below both the old and the new count keep
// their values, because the stride is unchanged and the store grows or shrinks at its end.
void InstanceBuffer::setCount(int count) {
    count = std::clamp(count, 0, kMaxCount);
    if (count == m_count)
        return;
    const int before = m_count;
    m_count = count;
    m_data.resize(std::size_t(count) * std::size_t(m_stride), 0.0f);
    m_dirtyMark.resize(std::size_t(count), 0);
    // New records are zeros on the GPU too; records past the count are dropped at the upload.
    for (int index = before; index < count; ++index)
        markDirty(index);
    emit countChanged();
    emit instancesChanged();
}

bool InstanceBuffer::setInstance(int index, const float* values) {
    if (index < 0 || index >= m_count || !values)
        return false;
    float* record = m_data.data() + std::size_t(index) * std::size_t(m_stride);
    const std::size_t bytes = std::size_t(m_stride) * sizeof(float);
    // The comparison is by bytes, so rewriting a record with the same values costs no upload and
    // emits no signal.
    if (std::memcmp(record, values, bytes) == 0)
        return true;
    std::memcpy(record, values, bytes);
    markDirty(index);
    emit instancesChanged();
    return true;
}

// The pointer leads into the record store itself; setCount and setLayout may move that store, so
// it should not be kept across them.
const float* InstanceBuffer::instanceData(int index) const {
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_data.data() + std::size_t(index) * std::size_t(m_stride);
}

bool InstanceBuffer::setInstance(int index, const QVariantList& values) {
    return OndrixService::guardQmlCall("InstanceBuffer::setInstance", false, [&] {
        // The pointer overload reads a full stride of floats without knowing the length, so a list
        // of any other size has to stop here.
        if (values.size() != m_stride)
            return false;
        QVarLengthArray<float, 32> record;
        for (const QVariant& value : values)
            record.append(value.toFloat());
        return setInstance(index, record.constData());
    });
}

QVariantList InstanceBuffer::instance(int index) const {
    QVariantList values;
    if (const float* record = instanceData(index)) {
        for (int i = 0; i < m_stride; ++i)
            values.append(double(record[i]));
    }
    return values;
}

// The mark array keeps a record that changes repeatedly from being listed repeatedly, without
// searching the list.
void InstanceBuffer::markDirty(int index) {
    if (m_dirtyMark[std::size_t(index)])
        return;
    m_dirtyMark[std::size_t(index)] = 1;
    m_dirty.push_back(index);
}

bool InstanceBuffer::instancingAvailable(QOpenGLContext* context) {
    if (!context)
        return false;
    const QSurfaceFormat format = context->format();
    if (context->isOpenGLES())
        return format.majorVersion() >= 3;
    // The pair compares the major version first, so 4.0 passes and 3.2 does not. Desktop OpenGL
    // has attribute divisors in its core from 3.3, OpenGL ES from 3.0.
    return format.version() >= qMakePair(3, 3);
}

// Needs a current context and leaves the buffer bound, which bind relies on when it sets the
// attribute pointers.
void InstanceBuffer::upload() {
    const int recordBytes = m_stride * int(sizeof(float));
    if (!m_buffer.isCreated()) {
        m_buffer.create();
        m_buffer.setUsagePattern(QOpenGLBuffer::DynamicDraw);
        // A new buffer object has no storage yet, so writing only the dirty records would not be
        // enough.
        m_refill = true;
    }
    m_buffer.bind();
    // The capacity is counted in records, so a layout change must reallocate even when the count
    // still fits. Growth within the capacity takes the other branch, since setCount marked the new
    // records.
    if (m_refill || m_count > m_capacity) {
        m_capacity = capacityFor(m_count);
        m_buffer.allocate(m_capacity * recordBytes);
        m_buffer.write(0, m_data.data(), m_count * recordBytes);
        m_uploadedBytes += qint64(m_count) * recordBytes;
        ++m_fullUploads;
    } else if (!m_dirty.empty()) {
        // Consecutive marked records go in one write; records past a shrunk count are dropped.
        std::sort(m_dirty.begin(), m_dirty.end());
        // A record dropped by a shrink and marked again after a regrowth is listed twice.
        m_dirty.erase(std::unique(m_dirty.begin(), m_dirty.end()), m_dirty.end());
        std::size_t first = 0;
        // Dirty records 3, 4, 5 and 9 with a stride of 8 floats (32 bytes) become two writes: 96
        // bytes at offset 96, then 32 bytes at offset 288. Since the list is sorted, the first
        // index past the count ends the loop.
        while (first < m_dirty.size() && m_dirty[first] < m_count) {
            std::size_t last = first;
            while (last + 1 < m_dirty.size() && m_dirty[last + 1] == m_dirty[last] + 1 &&
                   m_dirty[last + 1] < m_count)
                ++last;
            const int offset = m_dirty[first] * recordBytes;
            const int bytes = (m_dirty[last] - m_dirty[first] + 1) * recordBytes;
            m_buffer.write(offset, m_data.data() + std::size_t(m_dirty[first]) * std::size_t(m_stride),
                           bytes);
            m_uploadedBytes += bytes;
            first = last + 1;
        }
    }
    for (int index : m_dirty) {
        // The list may still hold indices from before a shrink, while the mark array is only as
        // long as the count.
        if (index < m_count)
            m_dirtyMark[std::size_t(index)] = 0;
    }
    m_dirty.clear();
    m_refill = false;
}

// Each location enabled here is appended to `enabled`; the caller passes that list to unbind after
// drawing.
void InstanceBuffer::bind(QOpenGLShaderProgram* program, QOpenGLExtraFunctions& gl,
                          QVarLengthArray<uint32_t, 8>& enabled) {
    if (!program || m_stride == 0)
        return;
    upload();
    const GLsizei strideBytes = GLsizei(m_stride * int(sizeof(float)));
    for (const Attribute& attribute : m_attributes) {
        const int location = program->attributeLocation(attribute.name.constData());
        // The program has no active attribute of this name; its floats still take up their place
        // in the record.
        if (location < 0)
            continue;
        gl.glEnableVertexAttribArray(GLuint(location));
        // The pointer argument is a byte offset into the bound buffer: an attribute at float 3
        // starts at byte 12.
        gl.glVertexAttribPointer(
            GLuint(location), attribute.tupleSize, GL_FLOAT, GL_FALSE, strideBytes,
            reinterpret_cast<const void*>(quintptr(attribute.offset * int(sizeof(float)))));
        // A divisor of 1 advances the attribute once per instance instead of once per vertex.
        gl.glVertexAttribDivisor(GLuint(location), 1);
        enabled.append(uint32_t(location));
    }
    // Releasing is fine at this point, since each attribute pointer has already recorded the
    // buffer it reads from.
    m_buffer.release();
}

void InstanceBuffer::unbind(QOpenGLExtraFunctions& gl, const QVarLengthArray<uint32_t, 8>& enabled) {
    // A location left advancing per copy would make the next plain mesh read one value for all
    // its vertices.
    for (uint32_t location : enabled) {
        gl.glVertexAttribDivisor(location, 0);
        gl.glDisableVertexAttribArray(location);
    }
}

} // namespace OndrixQt3DEngine
