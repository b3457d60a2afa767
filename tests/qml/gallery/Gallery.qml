import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12
import QtTest 1.2
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons
import "qrc:/OndrixUI"
import "qrc:/OndrixUI/Components"
import "qrc:/Components/Dialogs"

// The kit in a real window: a page with a toolbar (menu open), the editors and the floating
// action menu (open), then a dialog with editors. Saves gallery-page.png and gallery-dialog.png
// to the test output folder for a person to look at.
Rectangle {
    id: window

    width: 1000
    height: 640
    color: "#fcfcfc"

    ColumnLayout {
        id: page

        anchors.fill: parent
        spacing: 0

        Toolbar {
            id: toolbar

            Layout.fillWidth: true
            mainActionButtonText: MaterialDesignIcons.arrow_left
            label: "Rigid environment"
            menuItems: [
                { text: "Save" },
                { text: "Share..." },
                { text: "Show grid", checkable: true, checked: true },
                { text: "Unavailable", enabled: false }
            ]
            actionButtonsComponent: Row {
                height: parent ? parent.height : 56
                Repeater {
                    model: [MaterialDesignIcons.undo, MaterialDesignIcons.redo, MaterialDesignIcons.magnify]
                    SquareToolbarButton {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        text: modelData
                        font.family: MaterialDesignIcons.fontFamily
                        font.pixelSize: 24
                        flat: true
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 24
            spacing: 48

            ColumnLayout {
                id: editors

                Layout.preferredWidth: 420
                Layout.fillWidth: false
                Layout.alignment: Qt.AlignTop
                spacing: 16

                KUITextEdit { name: "name:"; type: KUITextEdit.String; value: "newEnvironment"; Layout.fillWidth: true }
                KUITextEdit { name: "field width:"; type: KUITextEdit.Integer; minValue: 1; maxValue: 100; value: 40; Layout.fillWidth: true }
                KUITextEdit { name: "bar length:"; suffix: "m"; maximumDecimalDigits: 3; minValue: 0.1; maxValue: 3; value: 1.5; Layout.fillWidth: true }
                KUITextEdit { name: "bar slope:"; suffix: "deg"; maximumDecimalDigits: 2; minValue: -30; maxValue: 30; value: 45; Layout.fillWidth: true }
                KUITextEdit { name: "cell size:"; suffix: "m"; value: 0.6; highlighted: true; Layout.fillWidth: true }
                KUICheckbox { name: "ceiling:"; value: true; Layout.fillWidth: true }

                Row {
                    id: glyphRow
                    spacing: 12
                    Repeater {
                        model: ["plus", "pen", "dots_vertical", "check_circle", "square_edit_outline", "delete", "share_variant", "content_save"]
                        Text {
                            text: MaterialDesignIcons[modelData]
                            font.family: MaterialDesignIcons.fontFamily
                            font.pixelSize: 28
                            color: "#4d4d4d"
                        }
                    }
                }
            }

            Item {
                id: fabArea

                Layout.fillWidth: true
                Layout.fillHeight: true

                Label {
                    anchors.centerIn: parent
                    text: "content under the action menu"
                    font.pixelSize: 18
                }

                FloatingActionButtonMenu {
                    id: fab

                    target: fabArea
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    icon: MaterialDesignIcons.pen
                    menuItemsModel: [
                        { menuItemName: "Rigid environment", menuItemIcon: MaterialDesignIcons.grid, menuItemEnabled: true,
                          menuItemBackgroundColor: "red", menuItemForegroundColor: "white" },
                        { menuItemName: "From link", menuItemIcon: MaterialDesignIcons.link_variant, menuItemEnabled: true,
                          menuItemBackgroundColor: "red", menuItemForegroundColor: "white" },
                        { menuItemName: "Unavailable", menuItemIcon: MaterialDesignIcons.block_helper, menuItemEnabled: false,
                          menuItemBackgroundColor: "red", menuItemForegroundColor: "white" }
                    ]
                }
            }
        }
    }

    Component {
        id: createDialog

        CustomDialog {
            id: dialogRoot

            dialogHeader: "Create rigid environment"
            width: 420
            height: 380

            content: DialogFlickable {
                Column {
                    width: parent ? parent.width : 0
                    spacing: 12
                    KUITextEdit { name: "name:"; type: KUITextEdit.String; value: dialogRoot.arguments ? dialogRoot.arguments.name : "" }
                    KUITextEdit { name: "field width:"; type: KUITextEdit.Integer; minValue: 1; maxValue: 100; value: 4 }
                    KUITextEdit { name: "field height:"; type: KUITextEdit.Integer; minValue: 1; maxValue: 100; value: 4 }
                    KUITextEdit { name: "markers height:"; suffix: "m"; maximumDecimalDigits: 3; minValue: 0; maxValue: 5; value: 2.25 }
                    KUICheckbox { name: "ceiling:"; value: false }
                }
            }

            buttons: RowLayout {
                height: 52
                Item { Layout.fillWidth: true }
                Button { text: "Cancel"; flat: true; onClicked: dialogRoot.dialog.close() }
                Button { text: "Edit"; flat: true; Material.foreground: Material.Blue }
            }
        }
    }

    // Like the pages: centred, without a size of its own, so the dialog keeps its size.
    DialogLoader {
        id: dialogLoader
        anchors.centerIn: parent
    }

    TestCase {
        name: "Gallery"
        when: windowShown

        function save(name) {
            verify(screenshots.save(window, name))
        }

        function test_1_page() {
            mouseClick(fab.mainButton)
            tryCompare(fab.entries, "scale", 1)
            mouseClick(toolbar.menuButton)
            tryCompare(toolbar.menuComponent.menu, "opened", true)
            save("gallery-page.png")
            // Drawn with the icon font itself, not a fallback that would show boxes.
            for (var i = 0; i < glyphRow.children.length; ++i) {
                var glyph = glyphRow.children[i]
                if (glyph.fontInfo !== undefined)
                    compare(glyph.fontInfo.family, MaterialDesignIcons.fontFamily)
            }
            toolbar.menuComponent.menu.close()
            fab.close()
            tryCompare(fab.entries, "scale", 0)
        }

        function test_2_dialog() {
            dialogLoader.load(createDialog, { name: "newEnvironment" })
            tryCompare(dialogLoader.item.dialog, "opened", true)
            // The name field focused, with part of its text selected.
            var fields = dialogLoader.item.dialogContentItem.contentFlickable.contentItem.children[0]
            fields.children[0].textInput.forceActiveFocus()
            fields.children[0].textInput.select(0, 3)
            save("gallery-dialog.png")
            dialogLoader.item.dialog.close()
        }
    }
}
