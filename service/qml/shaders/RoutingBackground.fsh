#version 300 es
// Cable routing: per cell a stroke from the centre to the middle of each edge a cable leaves
// through, a dot on joints and a ring on connectors, in the colour of the cell's network.
// One texel per field cell, row 0 at the bottom: x holds the direction mask (bit d for
// direction d: 0 +x, 1 +y, 2 -x, 3 -y) over 16, y the network's colour index over 6 (6: no
// network), z > 0.5 a joint, w > 0.5 a connector. Every pixel averages five samples: its centre
// and four points half a pixel away.
precision highp float;
precision highp int;
uniform highp sampler2D TEXTURE;
uniform float CELL_COUNT_X;
uniform float CELL_COUNT_Y;
uniform float OPACITY;
in vec2 vTEXCOORD;
out vec4 fragColor;

const float strokeHalfWidth = 0.09;
const float dotRadius = 0.2;
const float ringRadius = 0.32;
const float ringHalfWidth = 0.05;

vec3 networkColour(int index) {
    if (index == 0)
        return vec3(0.90, 0.22, 0.21);
    if (index == 1)
        return vec3(0.12, 0.53, 0.90);
    if (index == 2)
        return vec3(0.26, 0.63, 0.28);
    if (index == 3)
        return vec3(0.98, 0.55, 0.0);
    if (index == 4)
        return vec3(0.56, 0.14, 0.67);
    if (index == 5)
        return vec3(0.0, 0.67, 0.76);
    return vec3(0.62, 0.62, 0.62);
}

// Distance from q to the segment from the centre to the middle of edge d.
float strokeDistance(vec2 q, int d) {
    vec2 end = d == 0 ? vec2(0.5, 0.0) : d == 1 ? vec2(0.0, 0.5) : d == 2 ? vec2(-0.5, 0.0) : vec2(0.0, -0.5);
    float t = clamp(dot(q, end) / dot(end, end), 0.0, 1.0);
    return length(q - t * end);
}

// p in cells from the map's lower-left corner; the result is premultiplied.
vec4 shade(vec2 p) {
    vec2 cell = clamp(floor(p), vec2(0.0), vec2(CELL_COUNT_X, CELL_COUNT_Y) - 1.0);
    vec2 local = p - cell - 0.5;
    vec4 value = texelFetch(TEXTURE, ivec2(cell), 0);
    int mask = int(floor(value.x * 16.0 + 0.5));
    bool covered = false;
    for (int d = 0; d < 4; ++d) {
        if ((mask & (1 << d)) != 0 && strokeDistance(local, d) <= strokeHalfWidth)
            covered = true;
    }
    float r = length(local);
    if (value.z > 0.5 && r <= dotRadius)
        covered = true;
    if (value.w > 0.5 && abs(r - ringRadius) <= ringHalfWidth)
        covered = true;
    if (!covered)
        return vec4(0.0);
    return vec4(networkColour(int(floor(value.y * 6.0 + 0.5))), 1.0);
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
