import QtQuick 2.9
import OndrixQt3DEngine 1.0

OGLTexture {}
