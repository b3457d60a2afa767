import QtQuick 2.9
import OndrixQt3DEngine 1.0

// A texture (an OGLTexture) sampled at the mesh's texture coordinates, optionally mirrored.
Material {
    property var texture: null
    readonly property var materialProperties: newMaterialProperties()
    property bool flipX: false
    property bool flipY: false
    property bool blendState: false
    property bool depthMask: true

    properties: materialProperties.setBlendState(blendState).setDepthMask(depthMask)
                .setUniform("TEXTURE", texture).setUniform("flipY", flipY).setUniform("flipX", flipX)

    shader: Shader {
        vertexShaderCode: "attribute vec3 POSITION;
attribute vec2 TEXCOORD;
uniform mat4 MVPMATRIX;
varying vec2 vTEXCOORD;
void main() {
    gl_Position = MVPMATRIX * vec4(POSITION, 1.0);
    vTEXCOORD = TEXCOORD;
}"
        fragmentShaderCode: "#ifdef GL_ES
precision highp int;
precision highp float;
#endif
uniform sampler2D TEXTURE;
uniform bool flipX;
uniform bool flipY;
varying vec2 vTEXCOORD;
void main() {
    vec2 tc = vTEXCOORD;
    if (flipX)
        tc.x = 1.0 - tc.x;
    if (flipY)
        tc.y = 1.0 - tc.y;
    gl_FragColor = texture2D(TEXTURE, tc);
}"
    }
}
