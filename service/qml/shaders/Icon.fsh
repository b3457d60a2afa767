#version 300 es
// Icon vICON_ID (from the vertex stage, one per copy) of a horizontal strip of ICONS_COUNT
// icons, stretched over the quad; nothing when vICON_ID is not below ICONS_COUNT. Pictures keep
// their top row at t = 0, so the icon is read at 1 - v to stand upright. Five samples smooth its
// edges.
precision highp float;
uniform sampler2D ICON;
uniform float ICONS_COUNT;
in vec2 vTEXCOORD;
flat in float vICON_ID;
out vec4 fragColor;

vec4 iconAt(vec2 uv, vec2 gradX, vec2 gradY) {
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
        return vec4(0.0);
    vec2 tc = vec2((vICON_ID + uv.x) / ICONS_COUNT, 1.0 - uv.y);
    vec4 c = textureGrad(ICON, tc, gradX, gradY);
    return vec4(c.rgb * c.a, c.a);
}

void main() {
    if (vICON_ID < 0.0 || vICON_ID >= ICONS_COUNT) {
        discard;
    }
    vec2 dx = 0.5 * dFdx(vTEXCOORD);
    vec2 dy = 0.5 * dFdy(vTEXCOORD);
    vec2 toStrip = vec2(1.0 / ICONS_COUNT, -1.0);
    vec2 gradX = 2.0 * dx * toStrip;
    vec2 gradY = 2.0 * dy * toStrip;
    vec4 c = 0.32 * iconAt(vTEXCOORD, gradX, gradY)
           + 0.17 * (iconAt(vTEXCOORD + dx, gradX, gradY) + iconAt(vTEXCOORD - dx, gradX, gradY)
                     + iconAt(vTEXCOORD + dy, gradX, gradY) + iconAt(vTEXCOORD - dy, gradX, gradY));
    if (c.a <= 0.0)
        discard;
    fragColor = vec4(c.rgb / c.a, c.a);
}
