import QtQuick 2.9
import OndrixQt3DEngine 1.0

// Reads an OBJ file the resources do not hold: the mesh stays empty.
Mesh {
    property real a: 2

    constructor: newTriangledConstructor().loadMeshFromObjFile(":/imports/ObjFiles/monkey.obj")
}
