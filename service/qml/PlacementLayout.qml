import QtQuick 2.12
import QtQuick.Controls 2.12
import OndrixService 1.0
import PlacementEditorConstants 1.0
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons
import "Components"
import "Components/Dialogs"

// The "Placements" tab: placements as cards (a headset's own picture, else the tracker drawn on a
// head), made with "Custom", edited and renamed on the placement editor page.
EntityLayout {
    id: page

    function showAddPlacementFromLinkDialog(url) {
        showAddFromLinkDialog(url)
    }

    function isReadablePlacement(bytes) {
        var record = placementSerializer.deserialize(bytes)
        return !!record && record.position !== undefined
    }

    // Pushes the editor. A new placement is stored with add on its first save, an existing one
    // with update under its stored name.
    function openEditor(name, bytes, isNew) {
        if (!page.pageStack)
            return null
        return page.pageStack.push(Qt.resolvedUrl("PlacementEditor.qml"), {
            placementName: name,
            previousPlacementName: name,
            isNewPlacement: isNew,
            serializedPlacement: bytes,
            model: page.model,
            calculateDialogWidth: page.calculateDialogWidth,
            calculateDialogHeight: page.calculateDialogHeight
        })
    }

    storageGroup: "placement"
    defaultNotSetText: qsTr("Default placement is not set")
    linkDialogHeader: "Add placement from link"
    addMenuEntries: [{ menuItemName: "Custom", menuItemIcon: MaterialDesignIcons.pencil }]
    cardMenuEntries: ["Edit", "Description"]
    isReadableData: isReadablePlacement
    cardContentComponent: placementPicture

    onAddMenuEntryClicked: {
        if (name === "Custom")
            dialogLoader.load(createDialog, {})
    }
    onCardMenuEntryClicked: {
        if (entry === "Edit")
            openEditor(name, data, false)
        else if (entry === "Description")
            dialogLoader.load(descriptionDialog, { name: name, data: data,
                                                   positionMetric: "cantimeters", rotationMetric: "degrees" })
    }
    onLinkEditRequested: openEditor(name, data, true)

    VuntPlacementSerializer_cpp {
        id: placementSerializer
    }

    Component {
        id: placementPicture

        Item {
            id: picture

            property string cardName: ""
            property var cardData
            readonly property string pictureSource: {
                if (cardName === "")
                    return ""
                var source = "qrc:/images/" + cardName + ".svg"
                return page.model.checkFileExists(source) ? source : ""
            }
            // The pose in centimetres and degrees; a record that does not read is the zero pose.
            readonly property var pose: {
                var record = cardData !== undefined && cardData !== null ? placementSerializer.deserialize(cardData) : ({})
                if (!record || record.position === undefined || record.rotation === undefined)
                    return { position: Qt.vector3d(0, 0, 0), rotation: Qt.vector3d(0, 0, 0) }
                var k = 180 / Math.PI
                return { position: Qt.vector3d(record.position.x * 100, record.position.y * 100, record.position.z * 100),
                         rotation: Qt.vector3d(record.rotation.x * k, record.rotation.y * k, record.rotation.z * k) }
            }

            Image {
                objectName: "placementPicture"
                anchors.fill: parent
                anchors.margins: 4
                visible: picture.pictureSource !== ""
                source: picture.pictureSource
                sourceSize: Qt.size(width, height)
                fillMode: Image.PreserveAspectFit
                smooth: true
                asynchronous: true
            }

            Row {
                objectName: "headDrawings"
                anchors.centerIn: parent
                visible: picture.pictureSource === ""

                Repeater {
                    model: picture.pictureSource === "" ? [true, false] : []

                    Headset {
                        width: picture.width / 2
                        height: picture.height
                        sideView: modelData
                        position: picture.pose.position
                        rotation: picture.pose.rotation
                        vuntLength: PlacementEditorConstants.vuntLength
                        vuntWidthHeight: PlacementEditorConstants.vuntWidthHeight
                    }
                }
            }
        }
    }

    Component {
        id: createDialog

        CreatePlacementDialog {
            model: page.model
            width: page.calculateDialogWidth(300, 400)
            height: page.calculateDialogHeight(240)
            onNext: {
                var typed = name
                // After the dialog has closed: the editor takes the keys.
                Qt.callLater(function() { page.openEditor(typed, undefined, true) })
            }
        }
    }

    Component {
        id: descriptionDialog

        PlacementDescriptionDialog {
            width: page.calculateDialogWidth(300, 400)
            height: page.calculateDialogHeight(420)
        }
    }
}
