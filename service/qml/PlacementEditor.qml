import QtQuick 2.14
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12
import QtQuick.Window 2.12
import OndrixService 1.0
import StyleConstants 1.0
import PlacementEditorConstants 1.0
import "qrc:/OndrixUI/Components"
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons
import "Components"
import "Components/Dialogs"

// The placement editor page: one placement's pose in the units the user chose, limited to what the
// head drawings can show, drawn on a head from the side and the front, and stored through the
// placement page's model only on save. The page pops itself from its StackView.
Item {
    id: root

    // Where the placement is saved, and where it is stored now (empty while it is new).
    property string placementName: ""
    property string previousPlacementName: ""
    property bool isNewPlacement: false
    // The record the page was opened with; none for a placement made from scratch.
    property var serializedPlacement
    // The placement page's storage model (add, update, contains).
    property var model: null
    property var calculateDialogWidth: function(minWidth, maxWidth) { return maxWidth }
    property var calculateDialogHeight: function(maxHeight) { return maxHeight }
    // Where the chosen units are kept (get, set, contains).
    property var preferences: typeof sharedPreferences !== "undefined" ? sharedPreferences : null

    readonly property var positionMetrics: ["centimeters", "meters", "inches"]
    readonly property var rotationMetrics: ["degrees", "radians"]
    property string positionMetric: storedMetric("positionMetric", positionMetrics)
    property string rotationMetric: storedMetric("rotationMetric", rotationMetrics)
    // The units the vectors below are in; a unit change converts them from these.
    property string previousPositionMetric: ""
    property string previousRotationMetric: ""

    // The pose in the chosen units: as edited, and as loaded or last saved.
    property vector3d actualPosition
    property vector3d actualRotation
    property vector3d initialPosition
    property vector3d initialRotation

    readonly property bool isChanged: !sameVector(actualPosition, initialPosition)
                                      || !sameVector(actualRotation, initialRotation)
    readonly property bool canSave: isChanged || isNewPlacement || placementName !== previousPlacementName

    readonly property real maxXOffset: applyMetric(sideHead.halfWidth - PlacementEditorConstants.vuntLength,
                                                   "centimeters", positionMetric)
    readonly property real maxYOffset: applyMetric(sideHead.halfHeight - PlacementEditorConstants.vuntLength,
                                                   "centimeters", positionMetric)
    readonly property real maxRotation: applyMetric(180, "degrees", rotationMetric)

    // Length factors: lengthFactors[to][from] multiplies a value in "from" to give it in "to".
    readonly property var lengthFactors: ({
        "centimeters": { "centimeters": 1, "meters": 100, "inches": 2.54 },
        "meters": { "centimeters": 0.01, "meters": 1, "inches": 0.0254 },
        "inches": { "centimeters": 0.393701, "meters": 39.3701, "inches": 1 }
    })

    // A number or a 3-vector from one unit to another; pairs without a rule leave it unchanged.
    function applyMetric(value, valueMetric, desiredMetric) {
        var factor = 1
        if (lengthFactors[desiredMetric] !== undefined && lengthFactors[desiredMetric][valueMetric] !== undefined)
            factor = lengthFactors[desiredMetric][valueMetric]
        else if (valueMetric === "radians" && desiredMetric === "degrees")
            factor = 180 / Math.PI
        else if (valueMetric === "degrees" && desiredMetric === "radians")
            factor = Math.PI / 180
        if (typeof value === "number")
            return value * factor
        return Qt.vector3d(value.x * factor, value.y * factor, value.z * factor)
    }

    // A unit kept in the preferences; one that is not in the list counts as absent.
    function storedMetric(key, metrics) {
        if (!preferences || !preferences.contains(key))
            return metrics[0]
        var value = String(preferences.get(key))
        return metrics.indexOf(value) >= 0 ? value : metrics[0]
    }

    // The record's pose; a record that does not read is the zero pose.
    function readPlacement(bytes) {
        var zero = { position: Qt.vector3d(0, 0, 0), rotation: Qt.vector3d(0, 0, 0) }
        if (bytes === undefined || bytes === null || bytes.byteLength === 0)
            return zero
        var record = serializer.deserialize(bytes)
        if (!record || record.position === undefined || record.rotation === undefined)
            return zero
        return { position: Qt.vector3d(record.position.x, record.position.y, record.position.z),
                 rotation: Qt.vector3d(record.rotation.x, record.rotation.y, record.rotation.z) }
    }

    function sameVector(a, b) {
        return a.x === b.x && a.y === b.y && a.z === b.z
    }

    function clamp(value, limit) {
        return Math.max(-limit, Math.min(limit, value))
    }

    // Sets one component ("x", "y", "z") of the position or rotation, within its field's range.
    function setPositionComponent(axis, value) {
        var limit = axis === "y" ? maxYOffset : maxXOffset
        var vector = Qt.vector3d(actualPosition.x, actualPosition.y, actualPosition.z)
        vector[axis] = clamp(value, limit)
        actualPosition = vector
    }
    function setRotationComponent(axis, value) {
        var vector = Qt.vector3d(actualRotation.x, actualRotation.y, actualRotation.z)
        vector[axis] = clamp(value, maxRotation)
        actualRotation = vector
    }

    function setPositionMetric(metric) {
        actualPosition = applyMetric(actualPosition, previousPositionMetric, metric)
        initialPosition = applyMetric(initialPosition, previousPositionMetric, metric)
        positionMetric = metric
        previousPositionMetric = metric
    }
    function setRotationMetric(metric) {
        actualRotation = applyMetric(actualRotation, previousRotationMetric, metric)
        initialRotation = applyMetric(initialRotation, previousRotationMetric, metric)
        rotationMetric = metric
        previousRotationMetric = metric
    }

    function showToast(text) {
        OndrixLog.debug("entities", text)
        if (typeof toast !== "undefined" && toast)
            toast.show(text)
    }

    function record() {
        var position = applyMetric(actualPosition, positionMetric, "meters")
        var rotation = applyMetric(actualRotation, rotationMetric, "radians")
        return serializer.serialize({ position: { x: position.x, y: position.y, z: position.z },
                                      rotation: { x: rotation.x, y: rotation.y, z: rotation.z } })
    }

    // Stores the placement: added while new, else updated under its new name. The stored name
    // moves only when the store took the record, so a failed rename is retried as a rename.
    function save() {
        if (!root.model)
            return false
        var bytes = record()
        if (isNewPlacement) {
            if (!root.model.add(placementName, bytes)) {
                showToast(qsTr("Failed to add placement"))
                return false
            }
            isNewPlacement = false
        } else if (!root.model.update(placementName, previousPlacementName, bytes)) {
            showToast(qsTr("Failed to update placement"))
            return false
        }
        initialPosition = actualPosition
        initialRotation = actualRotation
        previousPlacementName = placementName
        return true
    }

    function close() {
        var view = root.StackView.view
        if (view && view.currentItem === root)
            view.pop()
    }

    // Closes at once when nothing would be lost, else asks. Answers whether it closed.
    function requestClose() {
        if (!canSave) {
            close()
            return true
        }
        dialogLoader.load(discardQuestion, { question: qsTr("Discard your changes and quit editing?") })
        return false
    }

    function applyParameters(name, newPositionMetric, newRotationMetric) {
        placementName = name
        if (newRotationMetric !== rotationMetric) {
            setRotationMetric(newRotationMetric)
            if (!preferences || !preferences.set("rotationMetric", newRotationMetric)) {
                OndrixLog.debug("entities", "Failed to save rotation metric")
                if (typeof toast !== "undefined" && toast)
                    toast.show(qsTr("Failed to save rotation metric"), 0)
            }
        }
        if (newPositionMetric !== positionMetric) {
            setPositionMetric(newPositionMetric)
            if (!preferences || !preferences.set("positionMetric", newPositionMetric)) {
                OndrixLog.debug("entities", "Failed to save position metric")
                if (typeof toast !== "undefined" && toast)
                    toast.show(qsTr("Failed to save position metric"), 0)
            }
        }
    }

    function showParameters() {
        dialogLoader.load(parametersDialog, { name: placementName, previousName: previousPlacementName,
                                              positionMetric: positionMetric, rotationMetric: rotationMetric })
    }

    Component.onCompleted: {
        var placement = readPlacement(serializedPlacement)
        actualPosition = applyMetric(placement.position, "meters", positionMetric)
        actualRotation = applyMetric(placement.rotation, "radians", rotationMetric)
        initialPosition = actualPosition
        initialRotation = actualRotation
        previousPositionMetric = positionMetric
        previousRotationMetric = rotationMetric
    }

    focus: true
    Keys.onPressed: {
        if (event.key === Qt.Key_Back || event.key === Qt.Key_Escape) {
            // Not consumed when nothing would be lost: whoever holds the page closes it.
            event.accepted = canSave
            if (canSave)
                requestClose()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (canSave)
                save()
        }
    }

    VuntPlacementSerializer_cpp {
        id: serializer
    }

    Rectangle {
        anchors.fill: parent
        color: "#fcfcfc"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Toolbar {
            id: toolbar
            objectName: "toolbar"

            Layout.fillWidth: true
            mainActionButtonText: MaterialDesignIcons.arrow_left
            label: qsTr("Placement editor")
            menuItems: ["Parameters"]
            onMainActionButtonClicked: root.requestClose()
            onMenuItemClicked: {
                if (menuItem === "Parameters")
                    root.showParameters()
            }
            actionButtonsComponent: SquareToolbarButton {
                objectName: "saveButton"
                enabled: root.canSave
                text: MaterialDesignIcons.content_save
                font.family: MaterialDesignIcons.fontFamily
                font.pixelSize: 24
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: qsTr("Save")
                onClicked: root.save()
            }
        }

        GridLayout {
            readonly property bool portrait: root.height > root.width

            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: PlacementEditorConstants.cardMargin
            columns: portrait ? 1 : 3
            columnSpacing: 8
            rowSpacing: 8

            Pane {
                id: configurationCard
                objectName: "configurationCard"

                readonly property bool portrait: parent.portrait

                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: portrait
                Layout.minimumWidth: portrait ? PlacementEditorConstants.portraitCardMinWidth
                                              : PlacementEditorConstants.landscapeCardMinWidth
                Layout.maximumWidth: portrait ? PlacementEditorConstants.portraitCardMaxWidth
                                              : PlacementEditorConstants.landscapeCardMaxWidth
                Layout.preferredWidth: Layout.maximumWidth
                Layout.preferredHeight: (portrait ? PlacementEditorConstants.portraitContentHeight
                                                  : PlacementEditorConstants.landscapeContentHeight)
                                        + 2 * PlacementEditorConstants.contentMargins
                padding: PlacementEditorConstants.contentMargins
                Material.elevation: 2

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    Label {
                        objectName: "nameLabel"
                        Layout.fillWidth: true
                        text: root.placementName
                        font.pixelSize: StyleConstants.baseFontPixelSize
                        font.bold: true
                        elide: Text.ElideRight
                    }

                    Repeater {
                        model: [["Position.x", true, "x"], ["Position.y", true, "y"], ["Position.z", true, "z"],
                                ["Rotation.x", false, "x"], ["Rotation.y", false, "y"], ["Rotation.z", false, "z"]]

                        RowLayout {
                            readonly property bool isPosition: modelData[1]
                            readonly property string axis: modelData[2]
                            readonly property real value: isPosition ? root.actualPosition[axis] : root.actualRotation[axis]

                            Layout.fillWidth: true
                            spacing: 4

                            Label {
                                Layout.preferredWidth: 70
                                text: modelData[0]
                                color: StyleConstants.lightTextColor
                            }
                            TextField {
                                id: field
                                objectName: modelData[0]

                                function show() {
                                    text = String(Number(parent.value.toFixed(6)))
                                }
                                function commit() {
                                    var number = parseFloat(text)
                                    if (isNaN(number))
                                        return
                                    if (parent.isPosition)
                                        root.setPositionComponent(parent.axis, number)
                                    else
                                        root.setRotationComponent(parent.axis, number)
                                }

                                Layout.fillWidth: true
                                selectByMouse: true
                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                validator: RegularExpressionValidator {
                                    regularExpression: /-?[0-9]*([.,][0-9]*)?/
                                }
                                Component.onCompleted: show()
                                onTextEdited: commit()
                                // The value limited to the range replaces what was typed beyond it.
                                onEditingFinished: show()
                                Connections {
                                    target: field.parent
                                    function onValueChanged() {
                                        if (!field.activeFocus)
                                            field.show()
                                    }
                                }
                            }
                            Label {
                                objectName: "unitLabel"
                                text: parent.isPosition ? root.positionMetric : root.rotationMetric
                                color: StyleConstants.lightTextColor
                            }
                        }
                    }
                }
            }

            Headset {
                id: sideHead
                objectName: "sideHead"

                Layout.fillWidth: true
                Layout.fillHeight: true
                sideView: true
                position: root.applyMetric(root.actualPosition, root.positionMetric, "centimeters")
                rotation: root.applyMetric(root.actualRotation, root.rotationMetric, "degrees")
                vuntLength: PlacementEditorConstants.vuntLength
                vuntWidthHeight: PlacementEditorConstants.vuntWidthHeight
            }

            Headset {
                id: frontHead
                objectName: "frontHead"

                Layout.fillWidth: true
                Layout.fillHeight: true
                sideView: false
                position: sideHead.position
                rotation: sideHead.rotation
                vuntLength: PlacementEditorConstants.vuntLength
                vuntWidthHeight: PlacementEditorConstants.vuntWidthHeight
            }
        }
    }

    DialogLoader {
        id: dialogLoader
        objectName: "dialogLoader"
    }

    Component {
        id: discardQuestion

        QuestionDialog {
            dialogHeader: ""
            cancelText: qsTr("Keep editing")
            confirmText: qsTr("Discard")
            width: root.calculateDialogWidth(300, 400)
            onConfirmed: root.close()
        }
    }

    Component {
        id: parametersDialog

        EditPlacementParametersDialog {
            model: root.model
            width: root.calculateDialogWidth(300, 400)
            height: root.calculateDialogHeight(360)
            onAccepted: root.applyParameters(name, positionMetric, rotationMetric)
        }
    }
}
