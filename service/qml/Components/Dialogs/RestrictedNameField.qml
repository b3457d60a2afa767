import QtQuick 2.14
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import StyleConstants 1.0
import "qrc:/javascript/Utils.js" as Utils

// The restricted name field of the placement and flexible environment dialogs with its error line. check() applies the
// name rules (the name it was opened with, previousName, is allowed although taken).
ColumnLayout {
    id: root

    property var model: null
    property string previousName: ""
    property string name: ""
    property string error: ""

    function check() {
        error = Utils.entityNameError(name, [["empty", "Error: empty name"], ["reserved", "Error: reserved name"],
                                             ["exists", "Error: this name is already exist"], ["invalid", "Error: invalid name"]],
                                      function(text) {
                                          if (root.previousName !== "" && text === root.previousName)
                                              return false
                                          return root.model ? root.model.contains(text) : false
                                      })
        return error === ""
    }

    spacing: 2

    Label {
        text: qsTr("Name:")
        color: StyleConstants.lightTextColor
    }
    TextField {
        objectName: "nameField"

        Layout.fillWidth: true
        text: root.name
        selectByMouse: true
        focus: true
        validator: RegularExpressionValidator {
            regularExpression: /[^\\\/.%:*?"<>|]+/
        }
        onTextChanged: {
            root.name = text
            root.error = ""
        }
    }
    Label {
        objectName: "nameErrorLabel"
        text: root.error
        visible: text !== ""
        color: StyleConstants.errorTextColor
        font.pixelSize: StyleConstants.errorsFieldsFontPixelSize
    }
}
