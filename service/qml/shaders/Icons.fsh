#version 300 es
// One icon per field cell from a horizontal strip of iconsCount icons in ICON: the cell's red
// channel times iconsCount, rounded, picks it; a number not below iconsCount draws nothing.
// Pictures keep their top row at t = 0, so icons are read at 1 - v to stand upright. Every
// pixel averages five samples (their weights leave the icons slightly translucent).
precision highp float;
precision highp int;
uniform highp sampler2D TEXTURE;
uniform sampler2D ICON;
uniform float CELL_COUNT_X;
uniform float CELL_COUNT_Y;
uniform float OPACITY;
uniform float iconsCount;
in vec2 vTEXCOORD;
out vec4 fragColor;

// p in cells from the map's lower-left corner; the result is premultiplied. The gradients are
// those of the icon coordinates, taken where every pixel runs the same code.
vec4 shade(vec2 p, vec2 gradX, vec2 gradY) {
    vec2 cell = clamp(floor(p), vec2(0.0), vec2(CELL_COUNT_X, CELL_COUNT_Y) - 1.0);
    float icon = floor(texelFetch(TEXTURE, ivec2(cell), 0).r * iconsCount + 0.5);
    if (icon < 0.0 || icon >= iconsCount)
        return vec4(0.0);
    vec2 inCell = clamp(p - cell, 0.0, 1.0);
    vec4 c = textureGrad(ICON, vec2((icon + inCell.x) / iconsCount, 1.0 - inCell.y), gradX, gradY);
    return vec4(c.rgb * c.a, c.a);
}

void main() {
    if (CELL_COUNT_X < 1.0 || CELL_COUNT_Y < 1.0 || iconsCount < 1.0)
        discard;
    vec2 p = vTEXCOORD * vec2(CELL_COUNT_X, CELL_COUNT_Y);
    vec2 dx = 0.5 * dFdx(p);
    vec2 dy = 0.5 * dFdy(p);
    vec2 toStrip = vec2(1.0 / iconsCount, -1.0);
    vec2 gradX = 2.0 * dx * toStrip;
    vec2 gradY = 2.0 * dy * toStrip;
    vec4 c = 0.24 * shade(p, gradX, gradY)
           + 0.17 * (shade(p + dx, gradX, gradY) + shade(p - dx, gradX, gradY)
                     + shade(p + dy, gradX, gradY) + shade(p - dy, gradX, gradY));
    if (c.a <= 0.0)
        discard;
    fragColor = vec4(c.rgb / c.a, c.a * OPACITY);
}
