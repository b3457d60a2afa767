import QtQuick 2.12
import OndrixQt3DEngine 1.0
import OndrixService 1.0
import "qrc:/OpenGlEngine/imports/Meshes"

// The floor picture of a field view: "backgroundImage.png" with "backgroundDescription.txt" in
// the program's data folder (ImageFieldBackground). A quad imageWidth metres wide and as high as
// the picture's proportions make it, its centre imageOffsetX and imageOffsetY metres from the
// field's centre, drawn zShift behind the field view's grid position. Without both files, or
// with a width of 0, nothing is drawn.
Transform {
    id: root

    property alias cpp: picture
    property var fieldEdit: null
    property real zShift: 0

    readonly property size pixels: picture.textureSize
    readonly property bool shown: pixels.width > 0 && pixels.height > 0 && picture.imageWidthMeters > 0
    readonly property real widthMeters: shown ? picture.imageWidthMeters : 0
    readonly property real heightMeters: shown ? picture.imageWidthMeters * pixels.height / pixels.width : 0
    readonly property vector3d centre: (fieldEdit ? fieldEdit.gridPosition : Qt.vector3d(0, 0, 0))
                                       .plus(Qt.vector3d(picture.imageOffsetMeters.x, picture.imageOffsetMeters.y, zShift))

    localPosition: centre

    ImageFieldBackgroundCpp {
        id: picture
        Component.onCompleted: load()
    }

    OGLTexture {
        id: texture
        // Float textures are complete only without filtering; the shader smooths between pixels.
        minificationFilter: TextureFilter.Nearest
        magnificationFilter: TextureFilter.Nearest
        constructor: newRgbaTextureConstructor().setTextureFormat(TextureFormat.RGBA32F)
                     .setTexturePixelFormat(TexturePixelFormat.RGBA).setTexturePixelType(TexturePixelType.Float32)
                     .setTextureSize(picture.textureSize).setData(picture.textureData)
    }

    MeshRenderer {
        objectName: "floorPictureRenderer"
        enabled: root.shown
        mesh: QuadMesh {
            objectName: "floorPictureQuad"
            width: root.widthMeters
            height: root.heightMeters
        }
        material: Material {
            readonly property var materialProperties: newMaterialProperties()

            properties: materialProperties.setBlendState(true).setDepthMask(false).setUniform("TEXTURE", texture)

            shader: Shader {
                vertexShaderFileName: ":/shaders/EnvironmentTexture.vsh"
                fragmentShaderFileName: ":/shaders/FloorPicture.fsh"
            }
        }
    }
}
