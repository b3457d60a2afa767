#version 300 es
// A flat quad once per record, upright, centred where the record's ICON puts it (x, y), with
// the icon's number (ICON.z) for the fragment stage.
in vec3 POSITION;
in vec2 TEXCOORD;
in vec3 ICON;
uniform mat4 MVPMATRIX;
out vec2 vTEXCOORD;
flat out float vICON_ID;

void main() {
    gl_Position = MVPMATRIX * vec4(POSITION.xy + ICON.xy, POSITION.z, 1.0);
    vTEXCOORD = TEXCOORD;
    vICON_ID = ICON.z;
}
