#version 300 es
// Estimations: chevrons pointing out of the cell, green for gains, orange-red for losses.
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

// Chevrons are the lines x + |y| = constant of the quarter. Bands of half thickness 0.08
// repeat every 0.333, from just inside 0.2 outwards; a larger value reaches further, up to 0.48.
vec4 quarter(vec2 q, float v) {
    float strength = abs(v);
    if (strength <= 0.1)
        return vec4(0.0);
    strength = min(strength, 1.0);
    const float period = 0.333;
    const float start = 0.2 - 0.5 * period * 0.2;
    float reach = start + strength * (0.48 - start);
    float d = q.x + abs(q.y);
    if (d < start || d > reach || mod(d - start, period) > 2.0 * 0.08)
        return vec4(0.0);
    float a = mix(0.3, 1.0, strength);
    vec3 colour = v > 0.0 ? vec3(0.6, 1.0, 0.4) : vec3(1.0, 0.4, 0.2);
    return vec4(colour * a, a);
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
