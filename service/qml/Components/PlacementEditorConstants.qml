pragma Singleton
import QtQuick 2.12

// Sizes of the placement editor page: the tracker drawing and the configuration card.
QtObject {
    // The tracker drawing, in the page's scene units.
    readonly property real vuntLength: 3.5
    readonly property real vuntWidthHeight: 1.5

    readonly property int portraitCardMinWidth: 150
    readonly property int portraitCardMaxWidth: 300
    readonly property int portraitCardMinHeight: 100
    readonly property int portraitCardMaxHeight: 210
    readonly property int landscapeCardMinWidth: 150
    readonly property int landscapeCardMaxWidth: 220
    readonly property int landscapeCardMinHeight: 100
    readonly property int landscapeCardMaxHeight: 370
    readonly property int cardMargin: 5
    readonly property int contentMargins: 10
    readonly property int portraitContentHeight: 150
    readonly property int landscapeContentHeight: 300
}
