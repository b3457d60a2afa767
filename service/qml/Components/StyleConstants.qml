pragma Singleton
import QtQuick 2.12
import QtQuick.Controls.Material 2.12

// Colours and sizes shared by every page of the program.
QtObject {
    readonly property color baseAccentColor: Material.color(Material.Blue)
    readonly property color baseForegroundColor: Material.color(Material.Blue)
    readonly property color basePrimaryColor: "white"
    readonly property color defaultIconColor: "#cccccc"
    readonly property color hoveredColor: "#eeeeee"
    readonly property color darkTextColor: "#4d4d4d"
    readonly property color lightTextColor: "#666666"
    readonly property color warningTextColor: Material.color(Material.Orange)
    readonly property color errorTextColor: "#defb0000"
    readonly property color errorAccentColor: Material.color(Material.Red)
    readonly property color warningAccentColor: Material.color(Material.Orange)

    readonly property int baseFontPixelSize: 15
    readonly property int errorsFieldsFontPixelSize: 14
    readonly property int toolBarLabelFontPixelSize: 20
    readonly property int dialogHeaderFontPixelSize: 20

    readonly property color fieldColor: "#adcef0"
    readonly property color fieldGridColor: "#757575"
    readonly property color fabMenuItemBackgroundColor: "red"
    readonly property color fabMenuItemForegroundColor: "white"
    readonly property color selectedMenuItemBackground: Qt.rgba(0, 0, 1, 0.1)
    readonly property color statusBarColor: "#6fb3b3b3"
}
