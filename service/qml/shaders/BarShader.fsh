#version 300 es
// The bar picture along the strip: u runs from the bar's last end to its first, so the picture
// is read at 1 - u. The strip is eleven times longer than wide; shrinking the gradient along it
// lets the bar's width choose the mipmap level.
precision highp float;
uniform sampler2D TEXTURE;
in vec2 vTEXCOORD;
out vec4 fragColor;

void main() {
    vec2 tc = vec2(1.0 - vTEXCOORD.x, vTEXCOORD.y);
    vec2 along = vec2(1.0 / 11.0, 1.0);
    fragColor = textureGrad(TEXTURE, tc, dFdx(tc) * along, dFdy(tc) * along);
}
