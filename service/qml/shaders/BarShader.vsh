#version 300 es
// The bar strip of unit length along x. The middle marker's vertices carry z = 0.5 and move
// along x to the bar's proportion; the strip is then scaled to the bar's length, turned by its
// slope (radians, counter-clockwise) and shifted by its offset from the cell's centre.
in vec3 POSITION;
in vec2 TEXCOORD;
uniform mat4 MVPMATRIX;
uniform float LENGTH;
uniform float PROPORTION;
uniform float SLOPE;
uniform vec2 OFFSET;
out vec2 vTEXCOORD;

void main() {
    vec2 p = vec2(POSITION.x + POSITION.z * 2.0 * (PROPORTION - 0.5), POSITION.y) * LENGTH;
    float c = cos(SLOPE);
    float s = sin(SLOPE);
    p = vec2(c * p.x - s * p.y, s * p.x + c * p.y) + OFFSET;
    gl_Position = MVPMATRIX * vec4(p, 0.0, 1.0);
    vTEXCOORD = TEXCOORD;
}
