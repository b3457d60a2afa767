import QtQuick 2.9
import OndrixQt3DEngine 1.0

// One colour; a translucent one blends without depth writes. Each of the two cases has its own
// properties object, so switching between them assigns the other one.
Material {
    id: test

    property color color
    readonly property var prop: newMaterialProperties()
    readonly property var prop1: newMaterialProperties()

    properties: color.a < 1 ? prop.setBlendState(true).setDepthMask(false).setUniform("COLOR", color)
                            : prop1.setBlendState(false).setDepthMask(true).setUniform("COLOR", color)

    shader: Shader {
        vertexShaderCode: "attribute vec3 POSITION;
uniform vec4 COLOR;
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
