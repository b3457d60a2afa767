pragma Singleton
import QtQuick 2.12

// Depths and colours of the environment editor's field view. A smaller z lies nearer the viewer.
QtObject {
    readonly property real zFloorPicture: 0.35 // on the field's plain colour, under every map
    readonly property real zBackground3: 0.3 // permission map
    readonly property real zBackground2: 0.2 // estimations and visibility maps
    readonly property real zBackground1: 0.1 // grid; the working bar's cell cover
    readonly property real zBars: 0.0
    readonly property real zOverlay1: -0.1 // detached bars
    readonly property real zOverlay2: -0.2
    readonly property real zOverlay3: -0.3
    readonly property real zFader: -0.4 // features fader
    readonly property real zFeatures: -0.5 // features lines

    readonly property color editorGridColor: "#757575"
    readonly property color editorFieldColor: "#FAFAFA"
    readonly property color editorClearColor: "#424242"
    readonly property color cellCoverColor: Qt.rgba(0.6, 0.8, 0.9, 0.7)
    readonly property color fieldFaderColor: Qt.rgba(0.2, 0.2, 0.2, 0.8)
    readonly property color selectedCellCoverColor: Qt.rgba(0.5, 0.5, 0.5, 0)
    readonly property color selectedRegionColor: Qt.rgba(0.3, 0.9, 0.3, 0.1)
}
