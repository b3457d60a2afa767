import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import StyleConstants 1.0
import "qrc:/OndrixUI/Components"
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons

// The rigid environment editor page: the environment's name with Save and Back. It stores through
// the opener's saveFunction and returns through returnResultDelegate or discardDelegate.
Item {
    id: root

    property string environmentName: ""
    property string initialEnvironmentName: ""
    property bool isNewEnvironment: false
    property var saveFunction: function(data) { return false }
    property var checkEnvironmentNameExisting: function(name) { return false }
    property var calculateDialogWidth: function(minWidth, maxWidth) { return maxWidth }
    property var calculateDialogHeight: function(maxHeight) { return maxHeight }
    property var returnResultDelegate: null
    property var discardDelegate: null
    // The rigid environment record being edited.
    property var serializedEnvironment
    property var state: serializedEnvironment
    property bool stateChanged: false
    property string statusText: ""

    // The name moves and the page counts as unchanged only once the store took the record.
    function save() {
        if (!root.saveFunction(root.serializedEnvironment)) {
            root.statusText = qsTr("Failed to save \"%1\"").arg(root.environmentName)
            return false
        }
        root.initialEnvironmentName = root.environmentName
        root.stateChanged = false
        root.statusText = qsTr("Saved")
        return true
    }

    function navigateBack() {
        if (root.StackView.view)
            root.StackView.view.pop()
        if (root.stateChanged) {
            if (root.discardDelegate)
                root.discardDelegate()
        } else if (root.returnResultDelegate) {
            root.returnResultDelegate(root.state)
        }
    }

    Keys.onEscapePressed: navigateBack()
    Keys.onBackPressed: navigateBack()
    focus: true

    Rectangle {
        anchors.fill: parent
        color: "#424242"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Toolbar {
            Layout.fillWidth: true
            mainActionButtonText: MaterialDesignIcons.arrow_left
            label: qsTr("Editor")
            onMainActionButtonClicked: root.navigateBack()
            actionButtonsComponent: ToolButton {
                objectName: "saveButton"
                text: qsTr("save")
                font.pixelSize: 16
                onClicked: root.save()
            }
        }

        Label {
            objectName: "nameLabel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: root.environmentName
            color: "white"
            font.pixelSize: 24
        }

        Label {
            objectName: "statusLabel"
            Layout.fillWidth: true
            Layout.margins: 8
            text: root.statusText
            color: "white"
        }
    }
}
