import QtQuick 2.12
import OndrixQt3DEngine 1.0
import OndrixService 1.0
import "qrc:/OpenGlEngine/imports/Meshes"

// One per-cell map over the field of a field view: a quad of the map's size in cells, drawn by
// the map shader `fragmentShaderPath` from a float texture of four values per cell (field row 0,
// the bottom, at t = 0). Enabling the layer fades it in from its current opacity; disabling
// hides it at once. A hidden layer, or one whose every cell holds `blankCell`, is not drawn.
Transform {
    id: root

    property alias cpp: model
    property alias myOpacity: layer.opacity
    property alias fragmentShaderPath: shader.fragmentShaderFileName
    property alias useNormalization: model.useNormalization
    // The cell value the map shader draws nothing for; undefined when every value shows.
    property alias blankCell: model.blankCell
    // Whether the layer is drawn in the next frame (a test hook).
    readonly property alias drawn: renderer.enabled
    property alias animationDuration: fade.duration
    property var fieldEdit: null
    // Extra uniforms of the map shader, by name.
    property var additionalUniforms: ({})
    property bool enabled: false
    property bool blendState: true
    property real zShift: 0
    property bool animate: true

    readonly property real cellSize: fieldEdit ? fieldEdit.cellSize : 0
    readonly property size textureSize: model.textureSize

    localPosition: (fieldEdit ? fieldEdit.gridPosition : Qt.vector3d(0, 0, 0)).plus(Qt.vector3d(0, 0, zShift))

    function show() {
        if (animate) {
            fade.from = layer.opacity
            fade.restart()
        } else {
            fade.stop()
            layer.opacity = 1
        }
    }

    function hide() {
        fade.stop()
        layer.opacity = 0
    }

    onEnabledChanged: enabled ? show() : hide()
    Component.onCompleted: {
        if (enabled)
            show()
    }

    Float4x2dArrayBackgroundCpp {
        id: model
        enabled: root.enabled
    }

    QtObject {
        id: layer
        property real opacity: 0
    }

    NumberAnimation {
        id: fade
        target: layer
        property: "opacity"
        to: 1
        duration: 200
    }

    OGLTexture {
        id: texture
        // Float textures are complete only without filtering; the shaders fetch texels anyway.
        minificationFilter: TextureFilter.Nearest
        magnificationFilter: TextureFilter.Nearest
        constructor: newRgbaTextureConstructor().setTextureFormat(TextureFormat.RGBA32F)
                     .setTexturePixelFormat(TexturePixelFormat.RGBA).setTexturePixelType(TexturePixelType.Float32)
                     .setTextureSize(model.textureSize).setData(model.textureData)
    }

    MeshRenderer {
        id: renderer
        enabled: root.textureSize.width > 0 && root.textureSize.height > 0 && root.cellSize > 0
                 && root.enabled && layer.opacity > 0 && !model.blank
        mesh: QuadMesh {
            width: root.textureSize.width * root.cellSize
            height: root.textureSize.height * root.cellSize
        }
        material: Material {
            readonly property var materialProperties: newMaterialProperties()

            properties: {
                var p = materialProperties.setBlendState(root.blendState).setDepthMask(false)
                        .setUniform("TEXTURE", texture).setUniform("CELL_COUNT_X", root.textureSize.width)
                        .setUniform("CELL_COUNT_Y", root.textureSize.height).setUniform("OPACITY", layer.opacity)
                for (var name in root.additionalUniforms)
                    p = p.setUniform(name, root.additionalUniforms[name])
                return p
            }

            shader: Shader {
                id: shader
                vertexShaderFileName: ":/shaders/EnvironmentTexture.vsh"
            }
        }
    }
}
