import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import OndrixQt3DEngine 1.0
import OndrixService 1.0
import EnvironmentRigidEditorStyleConstants 1.0
import EnvironmentEditorResourcesConstants 1.0
import EnvironmentEditorPopupHints 1.0
import "qrc:/OndrixUI"
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons

// "Routing evaluator": the cables between the power sockets and the bars of one environment.
// Set before the push:
//   serializedEnvironment  the rigid environment record (the editor field's serializedEnvironment)
//   environmentName        the name its routing file is kept under
//   returnResultDelegate, discardDelegate (frame): called on leaving; the page changes no record,
//   so its result is the record it was given.
// Drags on the field draw a cable, a double click cuts the cables of a cell or, while "Sockets"
// is on, places or removes a socket on a border cell; the camera only zooms.
TemplateEditorTab {
    id: root
    objectName: "routingEvaluator"

    property var serializedEnvironment
    property string environmentName: ""

    property alias fieldView: fieldView
    property alias routing: routing

    caption: qsTr("Routing evaluator")
    model: routing
    state: serializedEnvironment
    showCheckButton: true

    function save() {
        if (routing.saveRouting(root.environmentName))
            root.logMessage(qsTr("Routing saved"))
        else
            root.logMessage(qsTr("Failed to save the routing of \"%1\"").arg(root.environmentName))
    }

    function load() {
        routing.loadRouting(root.environmentName)
        root.logMessage(qsTr("Routing loaded"))
    }

    // The routing starts from the sockets: without one, "Evaluate" says where to begin.
    function evaluate() {
        if (routing.powerSocketsCount < 1) {
            root.logMessage(qsTr("Place a socket first: turn on Sockets and double-click a border cell"))
            return false
        }
        routing.evaluateRouting()
        return true
    }

    RoutingEvaluatorCpp {
        id: routing
    }

    RigidFieldEdit {
        id: fieldView

        anchors.fill: parent
        // Loaded while the page is made, so that it is not counted as a change.
        serializedEnvironment: root.serializedEnvironment
        // Drags draw cables: the camera zooms with the wheel but does not pan.
        cameraControlZoomOnly: true
        displayLockState: false

        onClicked: routing.clicked(cell)
        onDoubleClicked: routing.doubleClicked(cell)
        onDragStarted: routing.dragStarted(cell)
        onDragTargetChanged: routing.dragTargetChanged(targetCell)
        onDragStopped: routing.dragStopped()

        Float4x2dArrayBackground {
            id: routingLayer
            fieldEdit: fieldView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.routingBackgroundShader
            useNormalization: false
            myOpacity: 1
            animate: false
            enabled: true
            zShift: EnvironmentRigidEditorStyleConstants.zOverlay2
        }

        // One glyph per socket, over its border cell.
        ObjectRepeater {
            model: routing.powerSocketsCount
            delegate: Component {
                Transform {
                    id: socket

                    // Sockets renumber when one goes; every change reads the cell again.
                    property point cell: Qt.point(-1, -1)

                    function refresh() {
                        if (index < routing.powerSocketsCount)
                            cell = routing.getPowerSocket(index)
                    }

                    Component.onCompleted: refresh()

                    Connections {
                        target: routing
                        function onPowerSocketsChanged() {
                            socket.refresh()
                        }
                    }

                    Anchor2D {
                        id: anchor
                        objectName: "powerSocket"

                        property int socketIndex: index

                        position: {
                            var unused = [fieldView.fieldSize, fieldView.cellSize]
                            var centre = fieldView.cpp.gridToWorld(socket.cell)
                            return Qt.vector3d(centre.x, centre.y, EnvironmentRigidEditorStyleConstants.zOverlay3)
                        }
                        width: 26
                        height: 26
                        x: positionProjected.x - width / 2
                        y: positionProjected.y - height / 2
                        visible: isVisible

                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: "#FAFAFA"
                            border.color: "#424242"
                        }

                        Label {
                            anchors.centerIn: parent
                            text: MaterialDesignIcons.power_socket
                            font.family: MaterialDesignIcons.fontFamily
                            font.pixelSize: 20
                            color: "#212121"
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        id: menu

        parent: root.menuPlaceholder
        Layout.fillWidth: true
        Layout.margins: 8
        spacing: 4
        enabled: !routing.busy

        Button {
            objectName: "evaluateButton"
            Layout.fillWidth: true
            text: qsTr("Evaluate")
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: EnvironmentEditorPopupHints.evaluateRouting
            onClicked: root.evaluate()
        }

        Button {
            objectName: "socketsButton"
            Layout.fillWidth: true
            text: qsTr("Sockets")
            highlighted: routing.powerSocketsPlacingMode
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: EnvironmentEditorPopupHints.togglePowerSockets
            onClicked: routing.powerSocketsPlacingMode = !routing.powerSocketsPlacingMode
        }

        KUITextEdit {
            objectName: "maxBarsForSocket"
            Layout.fillWidth: true
            name: qsTr("max bars for socket")
            type: 0
            minValue: 1
            maxValue: 100
            value: routing.maxBarsForSocket
            onValueEdited: {
                if (!isNaN(value) && value >= 1)
                    routing.maxBarsForSocket = value
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            ToolButton {
                objectName: "saveButton"
                text: MaterialDesignIcons.content_save
                font.family: MaterialDesignIcons.fontFamily
                font.pixelSize: 22
                implicitWidth: 36
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: EnvironmentEditorPopupHints.saveRouting
                Accessible.name: ToolTip.text
                onClicked: root.save()
            }
            ToolButton {
                objectName: "loadButton"
                text: MaterialDesignIcons.folder_open
                font.family: MaterialDesignIcons.fontFamily
                font.pixelSize: 22
                implicitWidth: 36
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: EnvironmentEditorPopupHints.loadRouting
                Accessible.name: ToolTip.text
                onClicked: root.load()
            }
            ToolButton {
                objectName: "clearButton"
                text: MaterialDesignIcons.broom
                font.family: MaterialDesignIcons.fontFamily
                font.pixelSize: 22
                implicitWidth: 36
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: EnvironmentEditorPopupHints.clearRouting
                Accessible.name: ToolTip.text
                onClicked: routing.clearRouting()
            }
            ToolButton {
                objectName: "undoButton"
                enabled: routing.canUndo
                text: MaterialDesignIcons.undo
                font.family: MaterialDesignIcons.fontFamily
                font.pixelSize: 22
                implicitWidth: 36
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: EnvironmentEditorPopupHints.undo
                Accessible.name: ToolTip.text
                onClicked: routing.undo()
            }
            ToolButton {
                objectName: "redoButton"
                enabled: routing.canRedo
                text: MaterialDesignIcons.redo
                font.family: MaterialDesignIcons.fontFamily
                font.pixelSize: 22
                implicitWidth: 36
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: EnvironmentEditorPopupHints.redo
                Accessible.name: ToolTip.text
                onClicked: routing.redo()
            }
        }

        Label {
            objectName: "patchesLabel"
            Layout.fillWidth: true
            text: qsTr("Patches: ") + "x0: " + routing.x0 + ", x1: " + routing.x1
        }

        Label {
            objectName: "jointsLabel"
            Layout.fillWidth: true
            // Broken by hand: wrapping text would make the menu's height depend on its own layout.
            text: qsTr("Joints: ") + "\n" + qsTr("straight: ") + routing.straightJoints + ", " + qsTr("corner: ")
                  + routing.cornerJoints + ",\n" + qsTr("T: ") + routing.tJoints + ", " + qsTr("cross: ")
                  + routing.crossJoints
        }
    }

    // Apart from the menu, which is disabled while the routers run.
    ColumnLayout {
        parent: root.menuPlaceholder
        Layout.fillWidth: true
        Layout.margins: 8
        visible: routing.busy

        ProgressBar {
            objectName: "routingProgress"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: routing.progress
        }

        Button {
            objectName: "stopButton"
            Layout.fillWidth: true
            text: qsTr("Stop")
            onClicked: routing.cancelCurrentTask()
        }
    }

    // The field first, then the model on it, then the routing kept for it.
    Component.onCompleted: {
        routing.fieldEdit = fieldView.cpp
        routing.routingBackground = routingLayer.cpp
        routing.onComponentCompleted()
        routing.loadRouting(root.environmentName)
    }
}
