import QtQuick 2.9
import OndrixQt3DEngine 1.0

// Blended texture drawing. The texture is only recorded (setTexture), so the sampler gets none.
Material {
    property var texture: null
    readonly property var materialProperties: newMaterialProperties()

    properties: materialProperties.setBlendState(true).setDepthMask(false).setTexture(texture)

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
varying vec2 vTEXCOORD;
void main() {
    gl_FragColor = texture2D(TEXTURE, vTEXCOORD);
}"
    }
}
