import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// A plain window of the program's kind: the same size, three tabs over three pages.
ApplicationWindow {
    visible: true
    width: 1000
    height: 600
    title: "Minimal tabs"

    header: TabBar {
        id: tabs

        TabButton { text: "Environments" }
        TabButton { text: "Placements" }
        TabButton { text: "Device network" }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabs.currentIndex

        Label { text: "Environments" }
        Label { text: "Placements" }
        Label { text: "Device network" }
    }
}
