#version 300 es
// A flat quad over the field with its texture coordinates: v = 0 at the bottom edge, where a
// map keeps field row 0.
in vec3 POSITION;
in vec2 TEXCOORD;
uniform mat4 MVPMATRIX;
out vec2 vTEXCOORD;

void main() {
    gl_Position = MVPMATRIX * vec4(POSITION, 1.0);
    vTEXCOORD = TEXCOORD;
}
