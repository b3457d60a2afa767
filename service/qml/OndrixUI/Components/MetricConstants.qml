pragma Singleton
import QtQuick 2.12

// Sizes shared by the kit's toolbars, tab bars, dialogs and cards.
QtObject {
    readonly property int toolBarHeight: 56
    readonly property int androidLandscapeToolbarHeight: 48
    readonly property int tabBarHeight: toolBarHeight
    readonly property int tabBarButtonWidth: 100
    readonly property int tabBarButtonImageWH: 18
    readonly property int leftRightDialogContentMargin: 24
    readonly property int dialogHeaderBottomMargin: 20
    readonly property int dialogButtonHeightInOneRow: 52
    readonly property int dialogButtonMargins: 8
    readonly property int layoutCardMinHeight: 240
    readonly property int layoutCardMargins: 8
}
