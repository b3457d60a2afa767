#version 300 es
// The bar strip as BarShader.vsh shapes it, once per bar: each copy is then turned by its
// record's quarter turns and moved to the centre of its cell (PLACE: x, y, turns).
in vec3 POSITION;
in vec2 TEXCOORD;
in vec3 PLACE;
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
    // Exact quarter turns: a bar's copy lands on the same pixels as a bar turned by a matrix.
    int turns = int(PLACE.z + 0.5) & 3;
    vec2 axis = turns == 0 ? vec2(1.0, 0.0) : turns == 1 ? vec2(0.0, 1.0) : turns == 2 ? vec2(-1.0, 0.0) : vec2(0.0, -1.0);
    p = vec2(axis.x * p.x - axis.y * p.y, axis.y * p.x + axis.x * p.y) + PLACE.xy;
    gl_Position = MVPMATRIX * vec4(p, 0.0, 1.0);
    vTEXCOORD = TEXCOORD;
}
