import QtQuick 2.9
import OndrixQt3DEngine 1.0

// The mesh's vertex colours, opaque.
Material {
    readonly property var materialProperties: newMaterialProperties()

    properties: materialProperties.setBlendState(false).setDepthMask(true)

    shader: Shader {
        vertexShaderCode: "attribute vec3 POSITION;
attribute vec4 COLOR;
uniform mat4 MVPMATRIX;
varying vec4 vCOLOR;
void main() {
    gl_Position = MVPMATRIX * vec4(POSITION, 1.0);
    vCOLOR = COLOR;
}"
        fragmentShaderCode: "#ifdef GL_ES
precision lowp int;
precision highp float;
#endif
varying vec4 vCOLOR;
void main() {
    gl_FragColor = vCOLOR;
}"
    }
}
