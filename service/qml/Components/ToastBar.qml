import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12

// A toast shown inside the window, for a desktop without a notification service: a dark bar at
// the bottom of the window for the toast's duration. Toasts come one at a time, in the order they
// were given; a toast given while another shows waits for its turn.
Item {
    id: root

    // How long a toast stays, by its duration (the toast object's Short and Long).
    property int shortMilliseconds: 3000
    property int longMilliseconds: 5000
    // The message on screen; empty while none shows.
    readonly property string message: current !== null ? current.message : ""
    readonly property bool showing: current !== null
    // The text stays while the bar fades out.
    property string shownText: ""
    onMessageChanged: {
        if (message !== "")
            shownText = message
    }
    property var current: null
    property var waiting: []

    // duration: 0 for Short (the one-argument toast), 1 for Long.
    function show(message, duration) {
        var toast = { message: String(message), milliseconds: duration === 1 ? longMilliseconds : shortMilliseconds }
        if (current === null) {
            current = toast
            timer.restart()
            return
        }
        var queue = waiting.slice()
        queue.push(toast)
        waiting = queue
    }

    function next() {
        if (waiting.length === 0) {
            current = null
            return
        }
        var queue = waiting.slice()
        current = queue.shift()
        waiting = queue
        timer.restart()
    }

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: bar.height + 24

    Timer {
        id: timer

        interval: root.current !== null ? root.current.milliseconds : 0
        onTriggered: root.next()
    }

    Pane {
        id: bar
        objectName: "toastBarPane"

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(Math.max(288, text.implicitWidth + leftPadding + rightPadding), Math.min(568, root.width - 48))
        leftPadding: 24
        rightPadding: 24
        topPadding: 14
        bottomPadding: 14
        visible: opacity > 0
        opacity: root.showing ? 1 : 0
        Material.elevation: 6
        Material.background: "#323232"

        Behavior on opacity {
            NumberAnimation { duration: 150 }
        }

        Label {
            id: text
            objectName: "toastBarText"

            width: parent.width
            text: root.shownText
            color: "white"
            font.pixelSize: 14
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
