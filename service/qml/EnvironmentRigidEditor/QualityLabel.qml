import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// A caption with a value and, after every change but the first, the change from the value
// before, which fades out: green when it went up, red otherwise. Assistive tools read it only
// while it is shown: the editor's toolbar stays in the window, hidden, under the pages it opens,
// which show the same captions.
RowLayout {
    id: root

    property string caption: ""
    property real value: 0
    property int decimals: 2

    property real previousValue: 0
    property bool hasValue: false
    property real difference: 0

    spacing: 4

    onValueChanged: {
        if (hasValue) {
            difference = value - previousValue
            differenceLabel.opacity = 1
            fade.restart()
        }
        hasValue = true
        previousValue = value
    }

    Label {
        objectName: "captionLabel"
        text: root.caption
        Accessible.ignored: !root.visible
    }

    Label {
        objectName: "valueLabel"
        text: Number(root.value).toFixed(root.decimals)
        Accessible.ignored: !root.visible
    }

    Label {
        id: differenceLabel
        objectName: "differenceLabel"

        opacity: 0
        text: (root.difference > 0 ? "+" : "") + Number(root.difference).toFixed(root.decimals)
        Accessible.ignored: !root.visible || opacity === 0
        color: root.difference > 0 ? "green" : "red"

        NumberAnimation {
            id: fade
            target: differenceLabel
            property: "opacity"
            from: 1
            to: 0
            duration: 2000
        }
    }
}
