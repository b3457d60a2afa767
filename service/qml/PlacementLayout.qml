import QtQuick 2.12
import QtQuick.Controls 2.12
import OndrixService 1.0
import "Components"

// The "Placements" tab: placements as cards, shared and added from links.
EntityLayout {
    id: page

    function showAddPlacementFromLinkDialog(url) {
        showAddFromLinkDialog(url)
    }

    function isReadablePlacement(bytes) {
        var record = placementSerializer.deserialize(bytes)
        return !!record && record.position !== undefined
    }

    storageGroup: "placement"
    defaultNotSetText: qsTr("Default placement is not set")
    linkDialogHeader: "Add placement from link"
    isReadableData: isReadablePlacement
    canEditLinks: false

    VuntPlacementSerializer_cpp {
        id: placementSerializer
    }
}
