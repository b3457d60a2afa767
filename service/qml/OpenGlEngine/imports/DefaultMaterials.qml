pragma Singleton
import QtQuick 2.9
import OndrixQt3DEngine 1.0
import "qrc:/OpenGlEngine/imports/Materials"

// Materials shared by every page that uses them: one object each.
QtObject {
    property var solidColor: SolidColorMaterial {
        color: "black"
    }
    property var vertexColorAlpha: VertexColorAlphaMaterial {}
    property var vertexColor: VertexColorMaterial {}
}
