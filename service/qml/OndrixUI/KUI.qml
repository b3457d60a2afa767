pragma Singleton
import QtQuick 2.12
import QtQuick.Window 2.12

// Screen metrics and the base font size of the kit's editors.
QtObject {
    // Pixels per millimetre of the screen the program starts on.
    readonly property real mmToPix: Screen.pixelDensity
    readonly property real pixToMm: 1 / mmToPix
    readonly property int fontPixelSize: 14
}
