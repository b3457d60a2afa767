#version 300 es
// A map shown as it is: each field cell (one texel, row 0 at the bottom) in its texel's colour.
// Every pixel averages five samples: its centre and four points half a pixel away.
precision highp float;
precision highp int;
uniform highp sampler2D TEXTURE;
uniform float CELL_COUNT_X;
uniform float CELL_COUNT_Y;
uniform float OPACITY;
in vec2 vTEXCOORD;
out vec4 fragColor;

// p in cells from the map's lower-left corner; the result is premultiplied.
vec4 shade(vec2 p) {
    vec2 cell = clamp(floor(p), vec2(0.0), vec2(CELL_COUNT_X, CELL_COUNT_Y) - 1.0);
    vec4 c = clamp(texelFetch(TEXTURE, ivec2(cell), 0), 0.0, 1.0);
    return vec4(c.rgb * c.a, c.a);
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
