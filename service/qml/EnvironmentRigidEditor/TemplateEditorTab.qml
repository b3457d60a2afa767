import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import StyleConstants 1.0
import "qrc:/OndrixUI/Components"
import "qrc:/Components/Dialogs"
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons

// The frame every editor page of the rigid environment sits in: a toolbar with Back and an
// optional "check", the dark content area (a page's children go there), a right menu that folds
// away, and a footer with a status line. Back (button, Escape or the Back key) leaves through
// the close question while the page holds changes; a busy model's task is cancelled first.
FocusScope {
    id: root

    property alias caption: toolBar.label
    property alias contentPlaceholder: contentArea
    property alias menuPlaceholder: menuColumn
    property alias toolbarContentComponent: toolBar.contentComponent
    property alias toolBar: toolBar
    property alias dialogLoader: dialogLoader
    property alias statusText: statusLabel.text
    default property alias contentData: contentArea.data

    // Given by the page that pushes this one.
    property var returnResultDelegate: null
    property var discardDelegate: null
    property var calculateDialogWidth: function(minWidth, maxWidth) { return maxWidth }
    property var calculateDialogHeight: function(maxHeight) { return maxHeight }

    // What returnResultDelegate receives; a change of it after completion marks the page changed
    // when stateDiffers() says so.
    property var state
    property bool stateChanged: false
    // Whether the page holds something else than it last stored. A page that cannot tell counts
    // every change.
    property var stateDiffers: function() { return true }
    // A page whose model runs tasks: needs `busy` and `cancelCurrentTask()`.
    property var model: null
    readonly property bool busy: model !== null && model !== undefined && model.busy === true
    // The toolbar's action button: "check" (returns the result) unless a page brings its own.
    property bool showCheckButton: false
    property Component actionButtonComponent: checkButtonComponent
    // Asked before "Apply" of the close question leaves; false stays on the page.
    property var applyHook: function() { return true }
    // A page's own keys: given the key event, true when the page took it.
    property var keyPressHook: null
    property var keyReleaseHook: null

    property bool menuOpened: true
    property real rightMenuWidth: 205

    property bool completed: false

    function logMessage(text) {
        statusLabel.text = text
    }

    function navigateBackInternal(isDiscard) {
        if (isDiscard) {
            if (root.discardDelegate)
                root.discardDelegate()
        } else if (root.returnResultDelegate) {
            root.returnResultDelegate(root.state)
        }
        var view = root.StackView.view
        if (view) {
            if (view.currentItem === root)
                view.pop()
            view.forceActiveFocus()
        }
    }

    function navigateBack(discard) {
        if (root.busy)
            root.model.cancelCurrentTask()
        if (!discard)
            navigateBackInternal(false)
        else if (root.stateChanged)
            openCloseDialog()
        else
            navigateBackInternal(true)
    }

    function openCloseDialog() {
        dialogLoader.load(closeDialogComponent, {})
    }

    onStateChanged: {
        if (root.completed)
            root.stateChanged = root.stateDiffers()
    }

    Component.onCompleted: {
        root.stateChanged = false
        root.completed = true
        root.forceActiveFocus()
    }
    // A menu that opened the page gives the focus back to its opener as it closes; the page
    // takes it again once it stands on top.
    StackView.onActivated: root.forceActiveFocus()

    // Back acts on the press: the release of an Escape that closed a dialog must not leave too.
    Keys.onPressed: {
        if (root.keyPressHook && root.keyPressHook(event)) {
            event.accepted = true
            return
        }
        if (event.key !== Qt.Key_Escape && event.key !== Qt.Key_Back)
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            root.navigateBack(true)
    }
    Keys.onReleased: {
        if (root.keyReleaseHook && root.keyReleaseHook(event))
            event.accepted = true
        else if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back)
            event.accepted = true
    }

    Component {
        id: checkButtonComponent

        ToolButton {
            objectName: "checkButton"
            visible: root.showCheckButton
            enabled: !root.busy
            text: MaterialDesignIcons.check
            font.family: MaterialDesignIcons.fontFamily
            font.pixelSize: 24
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("Done")
            Accessible.name: ToolTip.text
            onClicked: root.navigateBack(false)
        }
    }

    Component {
        id: closeDialogComponent

        CloseEditorDialog {
            objectName: "closeEditorDialog"
            width: root.calculateDialogWidth(200, 400)
            height: 120
            onDiscard: root.navigateBackInternal(true)
            onApply: {
                if (root.applyHook())
                    root.navigateBackInternal(false)
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#424242"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Toolbar {
            id: toolBar
            objectName: "editorToolbar"

            Layout.fillWidth: true
            z: 2
            mainActionButtonText: MaterialDesignIcons.arrow_left
            onMainActionButtonClicked: root.navigateBack(true)
            actionButtonsComponent: root.actionButtonComponent
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: "#424242"
                clip: true

                Item {
                    id: contentArea
                    objectName: "contentPlaceholder"
                    anchors.fill: parent
                }

                RoundButton {
                    objectName: "closeMenuButton"
                    z: 3
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 4
                    flat: true
                    text: root.menuOpened ? MaterialDesignIcons.chevron_right : MaterialDesignIcons.menu
                    font.family: MaterialDesignIcons.fontFamily
                    font.pixelSize: 24
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: root.menuOpened ? qsTr("Hide the menu") : qsTr("Show the menu")
                    Accessible.name: ToolTip.text
                    onClicked: root.menuOpened = !root.menuOpened
                }
            }

            Rectangle {
                objectName: "rightPanel"
                Layout.fillHeight: true
                Layout.preferredWidth: root.menuOpened ? root.rightMenuWidth : 0
                visible: root.menuOpened
                color: "#fafafa"

                Flickable {
                    anchors.fill: parent
                    contentWidth: width
                    contentHeight: menuColumn.implicitHeight
                    flickableDirection: Flickable.VerticalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    ColumnLayout {
                        id: menuColumn
                        objectName: "menuPlaceholder"
                        width: root.rightMenuWidth
                        spacing: 4
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            color: "#fafafa"

            Label {
                id: statusLabel
                objectName: "statusLabel"
                anchors.fill: parent
                anchors.leftMargin: 8
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                color: StyleConstants.darkTextColor
            }
        }
    }

    // Unsized: a sized loader would stretch its dialog to the page.
    DialogLoader {
        id: dialogLoader
    }
}
