import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import "qrc:/Components/Dialogs"

// CustomDialog, DialogLoader and DialogFlickable.
Item {
    id: window

    width: 800
    height: 800

    Component {
        id: headerlessDialog

        CustomDialog {
            width: 300
            height: 200
            content: Item {}
            buttons: Item { implicitHeight: 40 }
        }
    }

    Component {
        id: namedDialog

        CustomDialog {
            dialogHeader: "Create placement"
            width: 300
            height: 200
            content: Label { text: "body" }
            buttons: Item { implicitHeight: 40 }
        }
    }

    Component {
        id: argumentsDialog

        CustomDialog {
            id: withArguments
            width: 300
            height: 200
            content: Label { text: withArguments.arguments ? withArguments.arguments.message : "" }
        }
    }

    DialogLoader {
        id: loader
        anchors.centerIn: parent
    }

    SignalSpy {
        id: enterSpy
        signalName: "enterPressed"
    }

    TestCase {
        name: "CustomDialog"
        when: windowShown

        function cleanup() {
            if (loader.item)
                loader.item.dialog.close()
            loader.sourceComponent = null
        }

        function test_header_row_only_with_header_text() {
            var dialog = createTemporaryObject(headerlessDialog, window)
            verify(!dialog.dialogHeaderItem.visible)
            dialog.dialog.open()
            tryCompare(dialog.dialog, "opened", true)
            verify(!dialog.dialogHeaderItem.visible)
            compare(dialog.dialogContentLoader.y, 0)

            var named = createTemporaryObject(namedDialog, window)
            named.dialog.open()
            tryCompare(named.dialog, "opened", true)
            verify(named.dialogHeaderItem.visible)
            compare(named.dialogHeaderItem.text, "Create placement")
            verify(named.dialogContentLoader.y >= named.dialogHeaderItem.y + named.dialogHeaderItem.height)
            named.dialog.close()
        }

        function test_return_emits_enter_pressed_once_and_keeps_the_dialog_open() {
            var dialog = createTemporaryObject(namedDialog, window)
            enterSpy.clear()
            enterSpy.target = dialog.buttonsLoader
            dialog.dialog.open()
            tryCompare(dialog.dialog, "opened", true)
            keyClick(Qt.Key_Return)
            compare(enterSpy.count, 1)
            verify(dialog.dialog.visible)
            keyClick(Qt.Key_Escape)
            tryCompare(dialog.dialog, "visible", false)
            compare(enterSpy.count, 1)
        }

        function test_centred_in_the_window() {
            var dialog = createTemporaryObject(headerlessDialog, window)
            dialog.dialog.open()
            tryCompare(dialog.dialog, "opened", true)
            var topLeft = dialog.dialog.contentItem.mapToItem(null, 0, 0)
            verify(Math.abs(topLeft.x - (window.width - 300) / 2) <= 1, "x " + topLeft.x)
            verify(Math.abs(topLeft.y - (window.height - 200) / 2) <= 1, "y " + topLeft.y)
        }

        function test_loader_creates_a_fresh_dialog_each_time() {
            loader.load(argumentsDialog, { message: "first" })
            var first = loader.item
            tryCompare(first.dialog, "opened", true)
            compare(first.arguments.message, "first")
            compare(first.dialogContentItem.text, "first")

            loader.load(argumentsDialog, { message: "second" })
            var second = loader.item
            verify(second !== first, "a new dialog instance")
            tryCompare(second.dialog, "opened", true)
            compare(second.arguments.message, "second")
            compare(second.dialogContentItem.text, "second")
        }
    }

    Component {
        id: fittingFlickable

        DialogFlickable {
            width: 200
            height: 200
            Rectangle { width: 100; height: 50 }
        }
    }

    Component {
        id: tallFlickable

        DialogFlickable {
            width: 200
            height: 200
            Rectangle { width: 100; height: 600 }
        }
    }

    TestCase {
        name: "DialogFlickable"
        when: windowShown

        function test_fitting_content_neither_flicks_nor_shows_dividers() {
            var body = createTemporaryObject(fittingFlickable, window)
            verify(!body.contentFlickable.isFlickable)
            verify(!body.contentFlickable.interactive)
            compare(body.children[0].color.a, 0)
        }

        function test_tall_content_flicks_with_accent_dividers() {
            var body = createTemporaryObject(tallFlickable, window)
            compare(body.contentFlickable.contentHeight, 600)
            verify(body.contentFlickable.isFlickable)
            verify(body.contentFlickable.interactive)
            verify(body.children[0].color.a > 0)
        }
    }
}
