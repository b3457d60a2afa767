#version 300 es
// Features visibility: a green ring per quarter, as opaque as the value.
// One texel per field cell, row 0 at the bottom; each cell is cut by its diagonals into four
// quarters, quarter r (0 towards +x, 1 +y, 2 -x, 3 -y) showing channel r. Every pixel averages
// five samples: its centre and four points half a pixel away.
precision highp float;
precision highp int;
uniform highp sampler2D TEXTURE;
uniform float CELL_COUNT_X;
uniform float CELL_COUNT_Y;
uniform float OPACITY;
in vec2 vTEXCOORD;
out vec4 fragColor;

// The gap left along the cell's diagonals between neighbouring quarters.
bool onDiagonal(vec2 q) {
    return q.x - abs(q.y) < 0.03;
}

vec4 quarter(vec2 q, float v) {
    float d = length(q);
    if (onDiagonal(q) || d < 0.43 || d > 0.47)
        return vec4(0.0);
    float a = clamp(v, 0.0, 1.0);
    return vec4(vec3(0.3, 0.8, 0.1) * a, a);
}

// p in cells from the map's lower-left corner; the result is premultiplied.
vec4 shade(vec2 p) {
    vec2 cell = clamp(floor(p), vec2(0.0), vec2(CELL_COUNT_X, CELL_COUNT_Y) - 1.0);
    vec2 local = p - cell - 0.5;
    vec4 value = texelFetch(TEXTURE, ivec2(cell), 0);
    if (local.x >= abs(local.y))
        return quarter(local, value.x);
    if (local.y >= abs(local.x))
        return quarter(vec2(local.y, -local.x), value.y);
    if (-local.x >= abs(local.y))
        return quarter(-local, value.z);
    return quarter(vec2(-local.y, local.x), value.w);
}

void main() {
    if (CELL_COUNT_X < 1.0 || CELL_COUNT_Y < 1.0)
        discard;
    vec2 p = vTEXCOORD * vec2(CELL_COUNT_X, CELL_COUNT_Y);
    vec2 dx = 0.5 * dFdx(p);
    vec2 dy = 0.5 * dFdy(p);
    vec4 c = 0.28 * shade(p) + 0.18 * (shade(p + dx) + shade(p - dx) + shade(p + dy) + shade(p - dy));
    if (c.a <= 0.0)
        discard;
    fragColor = vec4(c.rgb / c.a, c.a * OPACITY);
}
