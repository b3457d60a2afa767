import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12
import QtQuick.Window 2.12
import QtQml 2.12
import QtGraphicalEffects 1.0
import OndrixService 1.0
import StyleConstants 1.0
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons
import "Components"
import "Components/Dialogs"

// The program's one window: a stack of pages whose first page is the tab bar over the entity
// pages, the device network page and the hidden developers menu.
ApplicationWindow {
    id: applicationRoot

    // Quick presses on the tab bar, without a pause of a whole tick, that open the developers menu.
    readonly property int developersMenuPressCount: 5
    // The milliseconds of one tick of that count; tests shorten it to wait less for a pause.
    property int developersTickInterval: 500

    property var icons: MaterialDesignIcons
    property bool isDesktop: Qt.platform.os !== "android"
    property bool isPortraitMode: height > width
    property bool isClosed: false
    // The latest link that arrived while an editor was open; empty when none waits.
    property string heldUrl: ""

    function calculateDialogWidth(minWidth, maxWidth) {
        var result = applicationRoot.width * 0.9
        if (result < minWidth)
            result = minWidth
        if (result > maxWidth)
            result = maxWidth
        return result
    }

    function calculateDialogHeight(maxHeight) {
        var result = applicationRoot.height * 0.9
        if (result > maxHeight)
            result = maxHeight
        return result
    }

    function closeApplication() {
        isClosed = true
        applicationRoot.close()
    }

    // Incoming links open the link dialog of their entity's page. While an editor is open the
    // latest link waits (heldUrl) and opens once the stack is back on its first page.
    function urlHandler(url) {
        if (stackView.depth > 1) {
            OndrixLog.debug("shell", "oopsie this only works if we are on initial tab")
            holdUrl(url)
            return
        }
        var tabs = stackView.get(0)
        var parsed = storageEntitiesUtils.parseEntityUrl(url)
        if (parsed.type === "environment") {
            tabs.currentTabIndex = 0
            tabs.withPage(0, function(page) { page.showAddEnvironmentFromLinkDialog(url) })
        } else if (parsed.type === "placement") {
            tabs.currentTabIndex = 1
            tabs.withPage(1, function(page) { page.showAddPlacementFromLinkDialog(url) })
        } else {
            OndrixLog.debug("shell", "url type: " + parsed.type + "; error: " + parsed.error)
        }
    }

    // The second start that brought the link has already been told it arrived: the link must
    // not be lost, and the user is told why nothing opens yet.
    function holdUrl(url) {
        if (url === undefined || url === null || String(url) === "")
            return
        if (heldUrl !== "")
            OndrixLog.warning("shell", "a link that waited for the editor to close is replaced by a newer one: "
                           + OndrixLog.excerpt(heldUrl))
        heldUrl = String(url)
        showToast(qsTr("The link opens when you leave the editor"))
    }

    function handleHeldUrl() {
        if (heldUrl === "" || stackView.depth !== 1 || stackView.busy)
            return
        var url = heldUrl
        heldUrl = ""
        urlHandler(url)
    }

    function showToast(text) {
        if (typeof toast !== "undefined" && toast)
            toast.show(text)
    }

    visible: true
    width: 1000
    height: 600
    title: "OndrixService"

    background: Rectangle {
        anchors.fill: parent
        color: "#fcfcfc"
    }

    onClosing: {
        if (Qt.platform.os === "android")
            close.accepted = isClosed
    }

    // The link the program was started with, taken now: a link arriving meanwhile replaces the
    // provider's and comes through the Connections below. Handled once the tab page stands.
    Component.onCompleted: {
        var launchUrl = urlProvider.intentLaunchUrl()
        if (launchUrl !== "")
            Qt.callLater(function() { applicationRoot.urlHandler(launchUrl) })
    }

    FontLoader {
        id: iconFont
        source: "qrc:/MaterialDesignIcons/MaterialDesignIconsFont.ttf"
    }

    UrlProviderCpp {
        id: urlProvider
    }

    // Builds, shares and parses entity links (urlHandler parses incoming links with it).
    StorageEntitiesUtilsCpp {
        id: storageEntitiesUtils
    }

    Connections {
        target: urlProvider
        function onUrlReceived(url) {
            applicationRoot.urlHandler(url)
        }
    }

    // Toasts that the desktop cannot show (no notification service) appear in the window.
    Connections {
        target: typeof toast !== "undefined" ? toast : null
        ignoreUnknownSignals: true
        function onShowInWindow(message, duration) {
            toastBar.show(message, duration)
        }
    }

    // The program's one storage object: seeds or repairs the default entries when it is created,
    // before any page sees the store. Every page that keeps entities gets it as its storage.
    LocalStorage_cpp {
        id: localStorage
    }

    StackView {
        id: stackView
        objectName: "stackView"

        function popView() {
            if (stackView.depth > 1) {
                stackView.pop()
                return true
            }
            return false
        }

        anchors.fill: parent
        focus: true
        initialItem: tabPage
        // Back and Escape that a page leaves to its holder close it.
        Keys.onBackPressed: event.accepted = popView()
        Keys.onEscapePressed: event.accepted = popView()
        // A held link opens once the first page is back and its transition has ended; after the
        // handlers of the page that closed.
        onDepthChanged: Qt.callLater(applicationRoot.handleHeldUrl)
        onBusyChanged: Qt.callLater(applicationRoot.handleHeldUrl)
    }

    ToastBar {
        id: toastBar
        objectName: "toastBar"

        z: 1000
    }

    // A tab's page, made the first time its tab is shown and kept from then on: a start shows one
    // page, and a page keeps its state while another tab is shown. page: the page's file, or
    // nothing for a tab whose page is still to come; pageProperties: the page's first values;
    // tabIndex: its place in the stack layout, which is its tab's index. A loader made
    // asynchronous builds its page in the time between frames (the page shown at start: the
    // window appears at once and the page follows); withPage() hands the page to a caller once
    // it stands.
    component TabPageLoader: Loader {
        property int tabIndex: -1
        property url page
        property var pageProperties: ({})
        readonly property bool shown: parent !== null && parent.currentIndex === tabIndex

        function loadOnce() {
            if (shown && status === Loader.Null && page.toString() !== "")
                setSource(page, pageProperties)
        }

        // Calls action with the page once it stands: at once when it does, else when it has
        // loaded (it is made now if its tab has not been shown). Nothing for a tab without one.
        function withPage(action) {
            if (status === Loader.Null && page.toString() !== "")
                setSource(page, pageProperties)
            if (status === Loader.Ready) {
                action(item)
            } else if (status === Loader.Loading) {
                var loader = this
                var whenLoaded = function() {
                    loader.loaded.disconnect(whenLoaded)
                    action(loader.item)
                }
                loaded.connect(whenLoaded)
            }
        }

        onShownChanged: loadOnce()
        Component.onCompleted: loadOnce()
    }

    Component {
        id: tabPage

        ColumnLayout {
            id: tabs

            // The pages exist once their tab has been shown (the first one just after the window).
            readonly property Item environmentLayout: environmentLoader.item
            readonly property Item placementLayout: placementLoader.item
            property alias currentTabIndex: tabBar.currentIndex

            // Calls action with the page of that tab once it stands.
            function withPage(index, action) {
                [environmentLoader, placementLoader, mdnBrowserLoader, developersMenuLoader][index].withPage(action)
            }

            // What every page of a tab is given.
            function tabPageProperties(objectName) {
                return {
                    objectName: objectName,
                    storage: localStorage,
                    pageStack: stackView,
                    calculateDialogWidth: applicationRoot.calculateDialogWidth,
                    calculateDialogHeight: applicationRoot.calculateDialogHeight
                }
            }

            spacing: 0

            Item {
                id: header

                z: 100
                Layout.fillWidth: true
                Layout.preferredHeight: tabBar.height

                StorageTabs {
                    id: tabBar
                    objectName: "tabBar"
                    width: parent.width
                }

                Label {
                    objectName: "versionLabel"
                    // Above the tab bar's shadow, which paints a copy of the tab bar.
                    z: 1
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: appVersion ? "v" + appVersion : ""
                }

                DropShadow {
                    anchors.fill: tabBar
                    source: tabBar
                    color: "#A0000000"
                    radius: 8
                    samples: 10
                }

                // Counts quick presses for the hidden developers menu; every press and release
                // still reaches the tab bar underneath.
                MouseArea {
                    id: developersGesture
                    objectName: "developersGesture"

                    property int pressCount: 0
                    property bool pressedSinceTick: false

                    anchors.fill: tabBar
                    propagateComposedEvents: true
                    onPressed: {
                        mouse.accepted = false
                        pressCount += 1
                        pressedSinceTick = true
                    }
                    onReleased: mouse.accepted = false

                    // Ticks only while presses are being counted: an idle program sleeps.
                    Timer {
                        interval: applicationRoot.developersTickInterval
                        repeat: true
                        running: developersGesture.pressCount > 0
                        onTriggered: {
                            if (!developersGesture.pressedSinceTick)
                                developersGesture.pressCount = 0
                            developersGesture.pressedSinceTick = false
                            if (developersGesture.pressCount >= applicationRoot.developersMenuPressCount) {
                                developersGesture.pressCount = 0
                                tabBar.currentIndex = 3
                            }
                        }
                    }
                }
            }

            StackLayout {
                id: content
                objectName: "content"

                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: tabBar.currentIndex
                onCurrentIndexChanged: OndrixLog.debug("shell", "index changed: " + currentIndex)

                // One loader per tab, in the tab bar's order.
                TabPageLoader {
                    id: environmentLoader
                    tabIndex: 0
                    asynchronous: true
                    page: "EnvironmentLayout.qml"
                    pageProperties: tabs.tabPageProperties("environmentLayout")
                }
                TabPageLoader {
                    id: placementLoader
                    tabIndex: 1
                    page: "PlacementLayout.qml"
                    pageProperties: tabs.tabPageProperties("placementLayout")
                }
                TabPageLoader {
                    id: mdnBrowserLoader
                    tabIndex: 2
                    page: "MdnBrowser.qml"
                    pageProperties: tabs.tabPageProperties("mdnBrowser")
                }
                TabPageLoader {
                    id: developersMenuLoader
                    tabIndex: 3
                    page: "DevelopersMenu.qml"
                    pageProperties: tabs.tabPageProperties("developersMenu")
                }
            }
        }
    }
}
