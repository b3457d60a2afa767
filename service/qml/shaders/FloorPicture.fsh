#version 300 es
// The floor picture: the colour of each pixel, straight (not premultiplied) RGBA from a float
// texture whose row 0 is the picture's bottom row, smoothed between pixel centres (float
// textures take no linear filter here).
precision highp float;
precision highp int;
uniform highp sampler2D TEXTURE;
in vec2 vTEXCOORD;
out vec4 fragColor;

void main() {
    ivec2 size = textureSize(TEXTURE, 0);
    vec2 p = vTEXCOORD * vec2(size) - 0.5;
    vec2 f = fract(p);
    ivec2 low = ivec2(floor(p));
    ivec2 last = size - 1;
    vec4 c00 = texelFetch(TEXTURE, clamp(low, ivec2(0), last), 0);
    vec4 c10 = texelFetch(TEXTURE, clamp(low + ivec2(1, 0), ivec2(0), last), 0);
    vec4 c01 = texelFetch(TEXTURE, clamp(low + ivec2(0, 1), ivec2(0), last), 0);
    vec4 c11 = texelFetch(TEXTURE, clamp(low + ivec2(1, 1), ivec2(0), last), 0);
    fragColor = mix(mix(c00, c10, f.x), mix(c01, c11, f.x), f.y);
}
