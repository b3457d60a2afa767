import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import OndrixQt3DEngine 1.0
import OndrixService 1.0
import EnvironmentRigidEditorStyleConstants 1.0
import EnvironmentEditorResourcesConstants 1.0
import "qrc:/OpenGlEngine/imports/"
import "qrc:/OpenGlEngine/imports/Meshes"
import "qrc:/OpenGlEngine/imports/Materials"

// The rigid environment editor: the field with its bars and maps, three tools (pan, edit bars,
// select bars), undo and redo, the environment's parameters, the simulation, optimiser and
// routing pages, and save through the opener's saveFunction. Opened by the environment page
// with the environment's name, its record and the hooks it stores and returns through.
TemplateEditorTab {
    id: root
    objectName: "rigidEnvironmentEditor"

    property string environmentName: ""
    // The name the environment is stored under (as opened, or as last saved).
    property string initialEnvironmentName: ""
    property bool isNewEnvironment: false
    // Stores the record; answers whether the store took it.
    property var saveFunction: function(data) { return false }
    property var checkEnvironmentNameExisting: function(name) { return false }
    property alias serializedEnvironment: fieldView.serializedEnvironment
    property alias fieldView: fieldView
    property alias editorModel: editorModel
    property alias selectionTool: selectionTool
    property alias workingBar: workingBar
    property alias viewModeIndex: sidePanel.viewModeIndex
    readonly property bool displayVisibilities: viewModeIndex === 1
    readonly property bool displayEstimations: viewModeIndex === 2
    readonly property string mode: toolbar.mode

    // Cell offset (x, y) to bar direction: 0 towards +x, 1 +y, 2 -x, 3 -y; diagonals go to 1, 3 or 2.
    readonly property var directions: [[2, 1], [3, 0]]
    property int dragDirection: -1

    function getDirection(x, y) {
        return directions[x > y ? 1 : 0][x > -y ? 1 : 0]
    }

    // The record as last stored (as opened, for an environment already stored; none for a new
    // one). The page counts as changed while it holds another record or another name, so that
    // undoing back to what was saved is saved again.
    property var storedRecord: null
    // The footer's line of the last save: it stands while the page holds what was saved.
    property string savedText: ""
    // The footer's line of the last drop that placed nothing.
    property string dropRefusalText: ""

    stateDiffers: function() {
        return root.storedRecord === null || root.environmentName !== root.initialEnvironmentName
                || !editorModel.compareByteArrays(root.state, root.storedRecord)
    }

    onEnvironmentNameChanged: {
        if (root.completed)
            root.stateChanged = root.stateDiffers()
    }

    onStateChangedChanged: {
        if (root.savedText === "")
            return
        if (root.stateChanged && root.statusText === root.savedText)
            root.logMessage("")
        else if (!root.stateChanged && root.statusText === "")
            root.logMessage(root.savedText)
    }

    // Bars of the opened record that the editor could not hold: the footer names them as the page
    // opens, and a save that would store the record without them asks first.
    property int refusedBarsOnOpening: 0
    property string refusedBarsText: ""
    property var openedRecord: null

    // True when the record went to the store. A save that would leave out the refused bars asks
    // first and answers false; "Save without them" then stores (and leaves, with `thenLeave`).
    function save(thenLeave) {
        if (root.refusedBarsOnOpening > 0
                && !editorModel.compareByteArrays(root.serializedEnvironment, root.openedRecord)) {
            dialogLoader.load(saveWithoutRefusedBarsComponent, { thenLeave: thenLeave === true })
            return false
        }
        return root.store()
    }

    // The name moves and the page counts as unchanged only once the store took the record.
    function store() {
        var record = root.serializedEnvironment
        if (root.saveFunction(record) !== true) {
            root.logMessage(qsTr("Failed to save \"%1\"").arg(root.environmentName))
            return false
        }
        root.initialEnvironmentName = root.environmentName
        root.storedRecord = record
        // Stored without the refused bars (an unchanged record is stored with them): no later
        // save leaves anything out.
        if (!editorModel.compareByteArrays(record, root.openedRecord))
            root.refusedBarsOnOpening = 0
        root.savedText = qsTr("Saved \"%1\"").arg(root.environmentName)
        root.logMessage(root.savedText)
        root.stateChanged = false
        return true
    }

    function setMode(name) {
        toolbar.setMode(name)
    }

    function openParametersDialog() {
        dialogLoader.load(parametersDialogComponent, {})
    }

    // Sizes first: the new field makes the history entry, and it must carry the new ceiling and
    // markers height for undo and redo to keep them.
    function applyParameters(name, sizeX, sizeY, ceiling, markersHeight) {
        root.environmentName = name
        fieldView.ceiling = ceiling
        fieldView.markersHeight = markersHeight
        fieldView.fieldSize = Qt.size(sizeX, sizeY)
    }

    function showFeatures(show) {
        editorModel.displayFeaturesMode = show
        if (show)
            editorModel.drawFeatures()
    }

    function reenable() {
        root.enabled = true
        root.forceActiveFocus()
    }

    // Pushes one of the further pages of this folder above the editor; false when there is no
    // such page or no stack.
    function pushPage(file, properties) {
        var view = root.StackView.view
        if (!view)
            return null
        var component = Qt.createComponent(Qt.resolvedUrl(file))
        if (component.status !== Component.Ready) {
            root.logMessage(qsTr("\"%1\" is not available").arg(file))
            return null
        }
        properties.calculateDialogWidth = root.calculateDialogWidth
        properties.calculateDialogHeight = root.calculateDialogHeight
        return view.push(component, properties)
    }

    function openSimulationSettings() {
        return pushPage("SimulationSettingsEditor.qml", {
            serializedSimulationSettings: editorModel.serializedSimulationSettings,
            returnResultDelegate: function(result) { editorModel.serializedSimulationSettings = result; root.reenable() },
            discardDelegate: function() { root.reenable() }
        })
    }

    function openOptimiser(file, properties) {
        properties.serializedSimulationSettings = editorModel.serializedSimulationSettings
        properties.serializedEnvironment = fieldView.serializedEnvironment
        properties.returnResultDelegate = function(result) {
            fieldView.serializedEnvironment = result
            root.reenable()
        }
        properties.discardDelegate = function() { root.reenable() }
        var page = pushPage(file, properties)
        if (page)
            root.enabled = false
        return page
    }

    function openTrackingOptimiser() {
        return openOptimiser("TrackingGenerator.qml", {})
    }

    function openFeaturesOptimiser() {
        return openOptimiser("FeaturesGenerator.qml", {
            bestTrackingQuality: editorModel.trackingQuality,
            currentTrackingQuality: editorModel.trackingQuality,
            currentFeaturesQuality: editorModel.featuresQuality
        })
    }

    function openRouting() {
        var page = pushPage("RoutingEvaluator.qml", {
            serializedEnvironment: fieldView.serializedEnvironment,
            environmentName: root.environmentName,
            returnResultDelegate: function(result) { root.reenable() },
            discardDelegate: function() { root.reenable() }
        })
        if (page)
            root.enabled = false
        return page
    }

    caption: qsTr("Editor")
    state: serializedEnvironment
    keyPressHook: keyHandler.handleKeyPress
    keyReleaseHook: keyHandler.handleKeyRelease
    actionButtonComponent: saveButtonComponent
    // "Apply" of the close question keeps the changes: they are stored before the page goes.
    applyHook: function() { return root.save(true) }

    onModeChanged: {
        fieldView.cameraControlZoomOnly = root.mode !== "pan"
        workingBar.disable()
        selectionTool.clear()
        var selecting = root.mode === "selection"
        selectionTool.visible = selecting
        selectionTool.enabled = selecting
        if (selecting)
            selectionTool.forceActiveFocus()
        else
            root.forceActiveFocus()
    }

    Component.onCompleted: {
        root.initialEnvironmentName = root.environmentName
        editorModel.fieldEdit = fieldView.cpp
        editorModel.estimationsBackground = estimationsLayer.cpp
        editorModel.featuresVisibilityBackground = featuresVisibilityLayer.cpp
        editorModel.trackingVisibilityBackground = trackingVisibilityLayer.cpp
        editorModel.permissionBackground = permissionLayer.cpp
        editorModel.barsSelectionTool = selectionTool.cpp
        editorModel.onComponentCompleted()
        sidePanel.rebuildLockChoice()
        root.forceActiveFocus()
        root.stateChanged = root.isNewEnvironment
        root.openedRecord = root.serializedEnvironment
        root.storedRecord = root.isNewEnvironment ? null : root.openedRecord
        root.refusedBarsOnOpening = fieldView.cpp.refusedBarsCount
        root.refusedBarsText = fieldView.cpp.refusedBarsText
        if (root.refusedBarsOnOpening > 0)
            root.logMessage(root.refusedBarsText)
    }

    RigidEnvironmentEditorCpp {
        id: editorModel
        displayPermission: !root.displayVisibilities
        displayEstimations: root.displayEstimations && !root.displayVisibilities
        displayFeaturesVisibility: root.displayVisibilities
        displayTrackingVisibility: root.displayVisibilities
    }

    EditorKeyHandler {
        id: keyHandler
        editor: root
    }

    Component {
        id: saveWithoutRefusedBarsComponent

        SaveWithoutRefusedBarsDialog {
            id: refusedBarsQuestion
            objectName: "saveWithoutRefusedBarsDialog"
            width: root.calculateDialogWidth(200, 400)
            refusedText: root.refusedBarsText
            onSaveWithoutThem: {
                var leave = !!refusedBarsQuestion.arguments && refusedBarsQuestion.arguments.thenLeave === true
                if (root.store() && leave)
                    root.navigateBackInternal(false)
            }
        }
    }

    Component {
        id: saveButtonComponent

        ToolButton {
            objectName: "saveButton"
            text: qsTr("save")
            font.pixelSize: 16
            enabled: root.stateChanged
            onClicked: root.save()
        }
    }

    toolbarContentComponent: EditorStatusBar {
        barsCount: fieldView.cpp.barsCount
        trackingQuality: editorModel.trackingQuality
        featuresQuality: editorModel.featuresQuality
    }

    Component {
        id: parametersDialogComponent

        EditRigidEnvironmentParametersDialog {
            objectName: "parametersDialog"
            width: root.calculateDialogWidth(300, 400)
            height: root.calculateDialogHeight(400)
            environmentName: root.environmentName
            initialEnvironmentName: root.initialEnvironmentName
            cellSize: fieldView.cellSize
            fieldSizeX: fieldView.fieldSize.width
            fieldSizeY: fieldView.fieldSize.height
            markersHeight: fieldView.markersHeight
            ceiling: fieldView.ceiling
            barCells: fieldView.cellSize > 0 ? Math.ceil(fieldView.barLength / fieldView.cellSize) + 2 : 0
            checkEnvironmentNameExisting: root.checkEnvironmentNameExisting
            onAccepted: root.applyParameters(name, sizeX, sizeY, ceiling, markersHeight)
        }
    }

    RigidFieldEdit {
        id: fieldView
        objectName: "fieldView"

        anchors.fill: parent
        cameraControlZoomOnly: false

        // The permission map under everything, the other maps over it.
        Float4x2dArrayBackground {
            id: permissionLayer
            fieldEdit: fieldView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.permissionBackgroundShader
            useNormalization: false
            myOpacity: 1
            zShift: EnvironmentRigidEditorStyleConstants.zBackground3
            enabled: editorModel.displayPermission
        }
        Float4x2dArrayBackground {
            id: estimationsLayer
            fieldEdit: fieldView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.arrowsBackgroundShader
            blankCell: Qt.vector4d(0, 0, 0, 0)
            useNormalization: true
            myOpacity: 0
            zShift: EnvironmentRigidEditorStyleConstants.zBackground2
            enabled: editorModel.displayEstimations
        }
        Float4x2dArrayBackground {
            id: featuresVisibilityLayer
            fieldEdit: fieldView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.arcBackgroundShader
            blankCell: Qt.vector4d(0, 0, 0, 0)
            useNormalization: false
            myOpacity: 0
            zShift: EnvironmentRigidEditorStyleConstants.zBackground2
            enabled: editorModel.displayFeaturesVisibility
        }
        Float4x2dArrayBackground {
            id: trackingVisibilityLayer
            fieldEdit: fieldView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.pieBackgroundShader
            useNormalization: false
            myOpacity: 0
            zShift: EnvironmentRigidEditorStyleConstants.zBackground2
            enabled: editorModel.displayTrackingVisibility
        }

        // While the features are shown the field is darkened under their lines.
        Transform {
            localPosition: fieldView.gridPosition.plus(Qt.vector3d(0, 0, EnvironmentRigidEditorStyleConstants.zFader))
            MeshRenderer {
                objectName: "featuresFader"
                enabled: editorModel.displayFeaturesMode && fieldView.fieldWidth > 0 && fieldView.fieldHeight > 0
                mesh: QuadMesh {
                    width: fieldView.fieldWidth
                    height: fieldView.fieldHeight
                }
                material: SolidColorMaterial {
                    color: EnvironmentRigidEditorStyleConstants.fieldFaderColor
                }
            }
        }
        Transform {
            localPosition: fieldView.gridPosition.plus(Qt.vector3d(0, 0, EnvironmentRigidEditorStyleConstants.zFeatures))
            MeshRenderer {
                objectName: "featuresLines"
                enabled: editorModel.displayFeaturesMode
                // The constructor stays the editor model's: the mesh only draws it.
                mesh: Mesh {
                    constructor: editorModel.featuresConstructor
                }
                material: DefaultMaterials.vertexColorAlpha
            }
        }

        // The bar being placed.
        EditorWorkingBar {
            id: workingBar
            fieldView: fieldView
        }
    }

    SelectionTool {
        id: selectionTool
        objectName: "selectionTool"
        fieldEdit: fieldView
        visible: false
        enabled: false
        zShift: EnvironmentRigidEditorStyleConstants.zBackground1
    }

    // Bars placed by dragging from a cell towards the bar's direction, removed by a double click.
    Connections {
        target: fieldView
        enabled: root.mode === "edit"

        function onDragStarted(cell) {
            root.dragDirection = -1
            workingBar.cell = cell
        }

        function onDragTargetChanged(targetCell) {
            var dx = targetCell.x - workingBar.cell.x
            var dy = targetCell.y - workingBar.cell.y
            if (dx === 0 && dy === 0) {
                workingBar.hide()
                root.dragDirection = -1
                return
            }
            var direction = root.getDirection(dx, dy)
            if (direction === root.dragDirection)
                return
            root.dragDirection = direction
            workingBar.turnTo(direction)
            if (fieldView.cpp.isBarAcceptable(workingBar.cell.x, workingBar.cell.y, direction))
                workingBar.show()
            else
                workingBar.hide()
        }

        // A drop that places nothing says why in the footer; the next bar placed takes the line
        // away again.
        function onDragStopped() {
            var cell = workingBar.cell
            var direction = root.dragDirection
            root.dragDirection = -1
            workingBar.disable()
            var refusal = direction === -1 ? qsTr("No bar placed: the drag ended on the cell it started from")
                                           : fieldView.cpp.barRefusal(cell.x, cell.y, direction)
            if (refusal !== "") {
                root.dropRefusalText = refusal
                root.logMessage(refusal)
                return
            }
            fieldView.cpp.addBar(cell.x, cell.y, direction)
            if (root.statusText === root.dropRefusalText)
                root.logMessage("")
            root.dropRefusalText = ""
        }

        function onDoubleClicked(cell) {
            editorModel.setEstimationsRegion(cell.x - 1, cell.y - 1, cell.x + 1, cell.y + 1)
            fieldView.cpp.removeBar(cell.x, cell.y)
        }
    }

    Connections {
        target: fieldView
        enabled: root.mode === "selection"

        function onClicked(cell) {
            selectionTool.forceActiveFocus()
        }
    }

    // Selected bars dragged from a selected cell.
    Connections {
        target: selectionTool
        enabled: root.mode === "selection"

        function onDragStarted(cell) {
            editorModel.startDragSelectedBars()
        }

        function onDragTargetChanged(targetCell) {
            editorModel.setDragDelta(Qt.point(targetCell.x - selectionTool.firstCell.x,
                                              targetCell.y - selectionTool.firstCell.y))
        }

        function onDragStopped() {
            editorModel.stopDragSelectedBars()
        }
    }

    // The tools, in the strip left of the field.
    EditorToolbar {
        id: toolbar
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 8
        z: 2
    }

    EditorSidePanel {
        id: sidePanel
        parent: root.menuPlaceholder
        Layout.fillWidth: true
        Layout.margins: 8
        editor: root
    }
}
