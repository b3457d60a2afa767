import QtQuick 2.12
import OndrixQt3DEngine 1.0

// The bar picture on the bar strip mesh (":/meshes/BarMesh.obj"): the vertex shader moves the
// middle marker to the bar's proportion, scales the strip to the bar's length, turns it by the
// bar's slope and shifts it by the bar's offset from its cell's centre. The defaults are those of
// the standard scheme; views bind them to the scheme they show. An `instanced` material draws
// one bar per record of an InstancedMeshRenderer, placed by the record's PLACE.
Material {
    id: root

    property real barLength: 1.0728673
    property real barProportion: 0.3130406
    property real barSlope: 0.055556
    property vector2d barOffset: Qt.vector2d(0.3, 0)
    property bool instanced: false

    readonly property var materialProperties: newMaterialProperties()

    properties: materialProperties.setBlendState(true).setDepthMask(false)
                .setUniform("TEXTURE", barTexture).setUniform("LENGTH", barLength)
                .setUniform("PROPORTION", barProportion).setUniform("SLOPE", barSlope)
                .setUniform("OFFSET", barOffset)

    shader: Shader {
        vertexShaderFileName: root.instanced ? ":/shaders/BarInstances.vsh" : ":/shaders/BarShader.vsh"
        fragmentShaderFileName: ":/shaders/BarShader.fsh"
    }

    // Magnification takes no mipmap filter (GL refuses one and keeps its default): Linear.
    readonly property OGLTexture barTexture: OGLTexture {
        minificationFilter: TextureFilter.LinearMipMapLinear
        magnificationFilter: TextureFilter.Linear
        constructor: newImageTextureConstructor().loadTextureFromPath(":/drawable/BarTexture.png")
    }
}
