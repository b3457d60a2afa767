import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import OndrixService 1.0
import "qrc:/"

// The firmware dialog of the "Device network" page while the update server is slow, trickles or
// fails: the dialog opens at once and shows that it waits, "back" ends the wait at once, and every
// failure is told in front of the dialog in plain words. The fake update server takes its failure
// from the address (a leading "/answer-404", "/delay-<ms>", ...), so each case is an entry of the
// update-server group that the test makes the chosen one.
Item {
    id: window

    width: 1000
    height: 700

    LocalStorage_cpp {
        id: localStorage
    }

    Item {
        id: pageStack

        anchors.fill: parent
    }

    Component {
        id: pageComponent

        MdnBrowser {
            anchors.fill: parent
        }
    }

    TestCase {
        id: test

        readonly property string tracker: "OndrixTracker0000000000000002"
        // The fake server's address, as the seeded entry "update" holds it.
        readonly property string server: localStorage.read("updateServer", "update")
        readonly property string peer: server.replace("http://", "")

        property var page: null

        name: "FirmwareDialog"
        when: windowShown

        function findByName(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = findByName(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function makePage() {
            page = createTemporaryObject(pageComponent, pageStack, { storage: localStorage, pageStack: pageStack })
            verify(page)
            tryVerify(function() { return page.browser.deviceTree.content.length === 1 }, 10000)
            tryVerify(function() { return findByName(page, "treeNode:" + tracker) !== null }, 10000)
            page.browser.selectedNodeUniqueId = tracker
            tryVerify(function() { return page.browser.editEnabled }, 10000)
        }

        // The server the dialog asks, by its address.
        function chooseServer(address) {
            localStorage.write("updateServer", "probe", address)
            localStorage.write("updateServer", ".default", "probe")
        }

        function openFirmwareDialog() {
            page.onMenuItemClicked("Reflash firmware")
            var loader = findByName(pageStack, "deviceDialogLoader")
            verify(loader.item !== null)
            return loader.item
        }

        function shownError() {
            var loader = findByName(pageStack, "deviceErrorDialogLoader")
            return loader.item && loader.item.dialog.opened ? loader.item : null
        }

        // Whether the item is inside the pop-up that the window shows topmost at its centre.
        function inFront(item) {
            var overlay = item.Overlay.overlay
            var top = overlay.childAt(overlay.width / 2, overlay.height / 2)
            for (var at = item; at; at = at.parent) {
                if (at === top)
                    return true
            }
            return false
        }

        function cleanup() {
            localStorage.write("updateServer", ".default", "update")
            page = null
        }

        // While the server answers late the dialog is open, shows its busy mark and takes no
        // choice; "back" ends the wait in the same event, and the late answer is dropped.
        function test_back_ends_the_wait_at_once() {
            makePage()
            chooseServer(server + "/delay-1500")
            var dialog = openFirmwareDialog()
            verify(dialog.dialog.visible, "open at once")
            var busy = findByName(dialog.dialogContentItem, "listBusy")
            verify(busy.running && busy.visible)
            verify(!findByName(dialog.dialogContentItem, "firmwareList").enabled)
            var back = findByName(dialog.dialogButtonsItem, "backButton")
            verify(back.enabled)
            // Its opening transition is over: the button is where a user sees it.
            tryVerify(function() { return dialog.dialog.opened })
            verify(page.updater.busy, "still waiting for the server")
            mouseClick(back)
            verify(!page.updater.busy)
            verify(!dialog.dialog.opened)
            // The next opening waits for the abandoned request, then lists the versions.
            chooseServer(server)
            dialog = openFirmwareDialog()
            tryVerify(function() { return !page.updater.busy }, 30000)
            compare(page.updater.firmwareVersions, ["7.4.2", "7.5.0"])
            compare(page.updater.selectedFirmwareId, 0)
            compare(shownError(), null)
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !dialog.dialog.visible })
        }

        function test_failure_is_shown_in_front_in_plain_words_data() {
            return [
                { tag: "server down", address: "127.0.0.1:1", text: "The update server 127.0.0.1:1 refused the connection" },
                { tag: "404", address: server + "/answer-404", text: "The update server answered 404 for the version list" },
                { tag: "redirect", address: server + "/answer-301",
                  text: "The update server answered 301 for the version list (a redirect, which is not followed)" },
                { tag: "unknown host", address: "update.invalid", text: "The update server update.invalid could not be found" },
                // The model's own time-out, shortened.
                { tag: "slow", address: server + "/delay-5000", timeoutMs: 700,
                  text: "The update server " + peer + " did not answer in time for the version list" },
                { tag: "trickling", address: server + "/trickle-200", timeoutMs: 700,
                  text: "The update server " + peer + " did not answer in time for the version list" },
            ]
        }

        function test_failure_is_shown_in_front_in_plain_words(data) {
            makePage()
            if (data.timeoutMs !== undefined)
                page.updater.requestTimeoutMs = data.timeoutMs
            chooseServer(data.address)
            var dialog = openFirmwareDialog()
            verify(dialog.dialog.visible)
            tryVerify(function() { return shownError() !== null }, 30000)
            var error = shownError()
            verify(dialog.dialog.opened)
            compare(findByName(error.dialogContentItem, "errorText").text, data.text)
            verify(inFront(error.dialog.contentItem), "the error is in front of the firmware dialog")
            verify(!inFront(dialog.dialog.contentItem))
            verify(dialog.dialog.opened, "the firmware dialog stays behind it")
            compare(page.updater.firmwareCount, 0)
            mouseClick(findByName(error.dialogButtonsItem, "okButton"))
            tryVerify(function() { return !error.dialog.visible })
            mouseClick(findByName(dialog.dialogButtonsItem, "backButton"))
            tryVerify(function() { return !dialog.dialog.visible })
        }
    }
}
