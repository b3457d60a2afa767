import QtQuick 2.12
import QtQuick.Layouts 1.12

// The figures in the editor's toolbar, right of its caption: bars count, tracking and features
// quality, between separators.
RowLayout {
    id: root

    property real barsCount: 0
    property real trackingQuality: 0
    property real featuresQuality: 0

    spacing: 12

    Item {
        Layout.fillWidth: true
    }
    Separator {
    }
    QualityLabel {
        objectName: "barsCountLabel"
        caption: qsTr("Bars count: ")
        value: root.barsCount
        decimals: 0
    }
    Separator {
    }
    QualityLabel {
        objectName: "trackingQualityLabel"
        caption: qsTr("Tracking quality: ")
        value: root.trackingQuality
        decimals: 2
    }
    Separator {
    }
    QualityLabel {
        objectName: "featuresQualityLabel"
        caption: qsTr("Features quality: ")
        value: root.featuresQuality
        decimals: 2
    }
    Separator {
    }

    component Separator: Rectangle {
        Layout.preferredWidth: 1
        Layout.preferredHeight: 24
        color: "#cccccc"
    }
}
