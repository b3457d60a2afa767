#pragma once

#include "engine/OpenGlEngineObject.h"

#include <QByteArray>
#include <QOpenGLBuffer>
#include <QVarLengthArray>
#include <QVariantList>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <vector>

class QOpenGLContext;
class QOpenGLExtraFunctions;
class QOpenGLShaderProgram;

namespace OndrixQt3DEngine {

// The per-copy inputs of an InstancedMeshRenderer: `count` records of float attributes, each a
// named shader input of one to four floats that advances once per copy drawn. A record written
// again is marked and, at the next draw, only the marked records are rewritten in the GPU buffer:
// changing one copy of a thousand moves one record, not the thousand. A new layout, or growth
// past the buffer's room, fills the buffer anew. One buffer may feed several renderers.
class InstanceBuffer : public OpenGlEngineObject {
    Q_OBJECT
    // The attributes as a list of {name, size} entries, in record order; writing another one
    // empties the records (their meaning changed). An entry without a name, or of a size outside 1-4, or a
    // name given twice, refuses the whole list with a warning.
    Q_PROPERTY(QVariantList layout READ layoutList WRITE setLayoutList NOTIFY layoutChanged)
    // Records; new ones are zeros. Bounded by kMaxCount.
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    // Floats per record.
    Q_PROPERTY(int stride READ stride NOTIFY layoutChanged)

public:
    static constexpr int kMaxTupleSize = 4;
    static constexpr int kMaxAttributes = 8;
    static constexpr int kMaxCount = 1 << 20;

    struct Attribute {
        QByteArray name;
        int tupleSize = 0;
        int offset = 0; // in floats from the record's start

        bool operator==(const Attribute& other) const {
            return name == other.name && tupleSize == other.tupleSize && offset == other.offset;
        }
    };

    explicit InstanceBuffer(QObject* parent = nullptr);
    ~InstanceBuffer() override;

    // Offsets are assigned in order; false (and nothing changed) for a layout refused as above.
    bool setLayout(const QVector<QPair<QByteArray, int>>& attributes);
    const QVector<Attribute>& attributes() const { return m_attributes; }
    QVariantList layoutList() const;
    void setLayoutList(const QVariantList& layout);

    int count() const { return m_count; }
    void setCount(int count);
    int stride() const { return m_stride; }

    // Writes the stride() floats of record `index`; false for an index out of range. A record
    // that already holds these values is not marked again.
    bool setInstance(int index, const float* values);
    // Record `index`, stride() floats; null out of range.
    const float* instanceData(int index) const;

    // Whether the current context draws copies (OpenGL ES 3 or OpenGL 3.3).
    static bool instancingAvailable(QOpenGLContext* context);

    // Render thread, context current, the program bound: brings the GPU buffer up to date and
    // points each attribute the program has at it, advancing once per copy. The locations set
    // up are added to `enabled`; unbind() puts them back for plain meshes.
    void bind(QOpenGLShaderProgram* program, QOpenGLExtraFunctions& gl,
              QVarLengthArray<uint32_t, 8>& enabled);
    static void unbind(QOpenGLExtraFunctions& gl, const QVarLengthArray<uint32_t, 8>& enabled);

    // Bytes written into the GPU buffer so far, and how many of those writes filled it anew
    // (test and benchmark hooks; written on the render thread).
    qint64 uploadedBytes() const { return m_uploadedBytes; }
    int fullUploads() const { return m_fullUploads; }

public slots:
    // From QML: `values` holds stride() numbers; a shorter or longer list, or an index out of
    // range, writes nothing and answers false.
    bool setInstance(int index, const QVariantList& values);
    // Record `index` as numbers; empty out of range.
    QVariantList instance(int index) const;

signals:
    void layoutChanged();
    void countChanged();
    // A record changed, or the count or the layout did: the renderers ask for a frame.
    void instancesChanged();

private:
    void markDirty(int index);
    void upload();

    QVector<Attribute> m_attributes;
    int m_stride = 0;
    int m_count = 0;
    std::vector<float> m_data;
    // Records written since the last upload, once each, in the order written.
    std::vector<int> m_dirty;
    std::vector<uint8_t> m_dirtyMark;
    // The whole buffer must be filled anew: a new layout, or none made yet.
    bool m_refill = true;

    QOpenGLBuffer m_buffer{QOpenGLBuffer::VertexBuffer};
    int m_capacity = 0; // records the GPU buffer has room for
    std::atomic<qint64> m_uploadedBytes{0};
    std::atomic<int> m_fullUploads{0};
};

} // namespace OndrixQt3DEngine
