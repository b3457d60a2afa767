#pragma once

#include "engine/BasicMeshConstructor.h"

#include <QString>

#include <cstdint>

namespace OndrixQt3DEngine {

// Builds solid meshes: a UV sphere, a box, a quad, and meshes read from Wavefront OBJ files.
// Each builder returns the constructor itself and makes a whole mesh only on an empty
// constructor (its indices number its own vertices from 0).
class TriangledMeshConstructor : public BasicMeshConstructor {
    Q_OBJECT

public:
    // Indices are 16-bit: a sphere of more vertices would wrap them into wrong triangles.
    static constexpr int kMaxIndexedVertices = 65536;
    // The largest OBJ file read.
    static constexpr qint64 kMaxObjFileBytes = 256 * 1024 * 1024;

    explicit TriangledMeshConstructor(QObject* parent = nullptr);

public slots:
    // A triangle strip from the +z pole (ring 0) to the -z pole; nothing when widthSegments is
    // below 1, heightSegments below 1 or the vertices would not fit 16-bit indices.
    OndrixQt3DEngine::TriangledMeshConstructor* sphere(float radius = 1.0f, int widthSegments = 64,
                                                       int heightSegments = 64);
    // Twelve triangles, each face in its own colour; replaces the indices and colours.
    OndrixQt3DEngine::TriangledMeshConstructor* box(float width = 2.0f, float height = 2.0f,
                                                    float depth = 2.0f);
    // A rectangle in the plane z = 0, drawn as a strip, with texture coordinates.
    OndrixQt3DEngine::TriangledMeshConstructor* quad(float width = 2.0f, float height = 2.0f);
    // Appends the triangles of an OBJ file (a path or a resource path such as ":/meshes/x.obj").
    // A file that cannot be read, or that the reader refuses, changes nothing.
    OndrixQt3DEngine::TriangledMeshConstructor* loadMeshFromObjFile(const QString& objFileName);

private:
    void readObjFile(const QString& objFileName);
};

} // namespace OndrixQt3DEngine
