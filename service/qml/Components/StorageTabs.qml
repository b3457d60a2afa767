import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import StyleConstants 1.0

// The main window's tab bar. The fourth tab (the developers menu) has no visible button: it is
// reached only through the hidden gesture of the main window.
TabBar {
    id: tabBar

    width: parent ? parent.width : implicitWidth
    currentIndex: 0
    font.bold: false
    Material.background: StyleConstants.basePrimaryColor
    Material.accent: StyleConstants.baseAccentColor

    TabButton {
        text: qsTr("Environments")
        width: implicitWidth
    }
    TabButton {
        text: qsTr("Placements")
        width: implicitWidth
    }
    TabButton {
        text: qsTr("Device network")
        width: implicitWidth
    }
    TabButton {
        width: 0
        visible: false
    }
}
