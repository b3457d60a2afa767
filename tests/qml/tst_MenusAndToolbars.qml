import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import "qrc:/OndrixUI/Components"

// MenuCreator, Toolbar, SquareToolbarButton and FloatingActionButtonMenu.
Item {
    id: window

    width: 800
    height: 600

    MenuCreator {
        id: menuCreator

        x: 100
        y: 100
        width: 10
        height: 10
        menuItems: [
            { text: "Set as default" },
            { text: "Disabled", enabled: false },
            { text: "Grid", checkable: true, checked: true }
        ]
    }

    SignalSpy {
        id: triggeredSpy
        target: menuCreator
        signalName: "menuItemTriggered"
    }

    TestCase {
        name: "MenuCreator"
        when: windowShown

        function entry(index) {
            return menuCreator.menu.itemAt(index)
        }

        function openMenu() {
            menuCreator.menu.open()
            tryCompare(menuCreator.menu, "opened", true)
        }

        function test_entries_follow_the_model() {
            compare(menuCreator.menu.count, 3)
            verify(entry(0).enabled, "enabled when absent")
            verify(!entry(1).enabled)
            verify(!entry(0).entryCheckable, "no check box when checkable is absent")
            verify(entry(2).entryCheckable)
            compare(entry(0).height, 48)
        }

        function test_an_entry_triggers_once_per_opening() {
            triggeredSpy.clear()
            openMenu()
            mouseClick(entry(0))
            mouseClick(entry(0))
            tryCompare(menuCreator.menu, "visible", false)
            compare(triggeredSpy.count, 1)
            compare(triggeredSpy.signalArguments[0][0], "Set as default")

            openMenu()
            mouseClick(entry(0))
            tryCompare(menuCreator.menu, "visible", false)
            compare(triggeredSpy.count, 2)
        }

        function test_a_checkable_entry_toggles_its_box() {
            triggeredSpy.clear()
            openMenu()
            var box = entry(2).contentItem.children[1]
            verify(box.checked, "initially checked as the entry says")
            mouseClick(entry(2))
            tryCompare(menuCreator.menu, "visible", false)
            verify(!box.checked)
            compare(triggeredSpy.count, 1)
            compare(triggeredSpy.signalArguments[0][0], "Grid")
        }

        function test_a_list_model_works_as_well() {
            // A ListModel fills a role that an element lacks with false, so either every element
            // names enabled or none does.
            var creator = createTemporaryObject(listMenu, window)
            compare(creator.menu.count, 2)
            verify(creator.menu.itemAt(0).enabled)
            verify(creator.menu.itemAt(1).enabled)
            compare(creator.menu.itemAt(1).entryText, "Two")
        }
    }

    Component {
        id: listMenu

        MenuCreator {
            menuItems: ListModel {
                ListElement { text: "One" }
                ListElement { text: "Two" }
            }
        }
    }

    Component {
        id: toolbarComponent

        Toolbar {
            width: 600
            label: "Title"
        }
    }

    SignalSpy {
        id: toolbarSpy
        signalName: "menuItemClicked"
    }

    TestCase {
        name: "Toolbar"
        when: windowShown

        function test_menu_button_only_with_menu_entries_data() {
            return [
                { tag: "unset", items: undefined, visible: false },
                { tag: "empty list", items: [], visible: false },
                { tag: "one entry", items: [{ text: "Reset" }], visible: true }
            ]
        }

        function test_menu_button_only_with_menu_entries(data) {
            var toolbar = createTemporaryObject(toolbarComponent, window, { menuItems: data.items })
            compare(toolbar.menuButton.visible, data.visible)
        }

        function test_empty_list_model_shows_no_menu_button() {
            var model = createTemporaryQmlObject("import QtQuick 2.12; ListModel {}", window)
            var toolbar = createTemporaryObject(toolbarComponent, window, { menuItems: model })
            verify(!toolbar.menuButton.visible)
            model.append({ text: "Later" })
            verify(toolbar.menuButton.visible)
        }

        function test_main_action_button_and_title_margin() {
            var toolbar = createTemporaryObject(toolbarComponent, window)
            compare(toolbar.height, 56)
            var mainButton = toolbar.contentChildren[0].children[0]
            verify(!mainButton.visible, "hidden without a glyph")
            toolbar.mainActionButtonText = "\uF04D"
            verify(mainButton.visible)
            var spy = createTemporaryQmlObject("import QtTest 1.2; SignalSpy { signalName: \"mainActionButtonClicked\" }", window)
            spy.target = toolbar
            mouseClick(mainButton)
            compare(spy.count, 1)
        }

        function test_menu_entry_is_reported() {
            var toolbar = createTemporaryObject(toolbarComponent, window,
                                                { menuItems: [{ text: "Reset" }, { text: "Share..." }] })
            toolbarSpy.clear()
            toolbarSpy.target = toolbar
            mouseClick(toolbar.menuButton)
            tryCompare(toolbar.menuComponent.menu, "opened", true)
            mouseClick(toolbar.menuComponent.menu.itemAt(1))
            tryCompare(toolbar.menuComponent.menu, "visible", false)
            compare(toolbarSpy.count, 1)
            compare(toolbarSpy.signalArguments[0][0], "Share...")
        }
    }

    SquareToolbarButton {
        id: squareButton
        x: 700
        y: 500
        width: 40
        height: 40
    }

    TestCase {
        name: "SquareToolbarButton"
        when: windowShown

        function test_background_fades_with_hover() {
            compare(squareButton.opacityK, 0)
            mouseMove(squareButton, 20, 20)
            tryCompare(squareButton, "opacityK", 1)
            mouseMove(window, 1, 1)
            tryCompare(squareButton, "opacityK", 0)
        }
    }

    Item {
        id: fabTarget
        anchors.fill: parent
    }

    FloatingActionButtonMenu {
        id: fab

        target: fabTarget
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        menuItemsModel: [
            { menuItemName: "Add", menuItemIcon: "\uF415", menuItemEnabled: true,
              menuItemBackgroundColor: "red", menuItemForegroundColor: "white" },
            { menuItemName: "Off", menuItemIcon: "\uF1C0", menuItemEnabled: false,
              menuItemBackgroundColor: "red", menuItemForegroundColor: "white" }
        ]
    }

    SignalSpy {
        id: fabSpy
        target: fab
        signalName: "menuItemClicked"
    }

    TestCase {
        name: "FloatingActionButtonMenu"
        when: windowShown

        function cleanup() {
            fab.close()
            tryCompare(fab.entries, "scale", 0)
        }

        function test_opens_and_closes_with_its_animations() {
            var glyph = fab.mainButton.contentItem
            verify(!fab.isOpened)
            verify(!fab.backdrop.visible)
            mouseClick(fab.mainButton)
            verify(fab.isOpened)
            verify(fab.backdrop.visible)
            verify(fab.entries.scale < 1, "the entries grow in")
            tryCompare(fab.entries, "scale", 1)
            tryCompare(glyph, "rotation", 45)
            tryCompare(fab.backdrop.color, "a", 0.5, 1000)

            mouseClick(fab.mainButton)
            verify(!fab.isOpened)
            tryCompare(fab.entries, "scale", 0)
            tryCompare(glyph, "rotation", 0)
            verify(!fab.backdrop.visible)
        }

        function test_sits_on_the_target_above_its_content() {
            var layer = fab.backdrop.parent
            compare(layer.parent, fabTarget)
            compare(layer.width, fabTarget.width)
            var corner = fab.mainButton.mapToItem(window, 0, 0)
            var placeholder = fab.mapToItem(window, 0, 0)
            compare(corner.x, placeholder.x)
            compare(corner.y, placeholder.y)
        }

        function test_entry_click_reports_and_closes() {
            fabSpy.clear()
            mouseClick(fab.mainButton)
            tryCompare(fab.entries, "scale", 1)
            var add = fab.entries.children[0]
            var off = fab.entries.children[1]
            verify(add.entryEnabled)
            verify(!off.entryEnabled, "menuItemEnabled false")
            mouseClick(add.children[0])
            compare(fabSpy.count, 1)
            compare(fabSpy.signalArguments[0][0], "Add")
            verify(!fab.isOpened)
        }

        function test_label_click_reports_too() {
            fabSpy.clear()
            mouseClick(fab.mainButton)
            tryCompare(fab.entries, "scale", 1)
            mouseClick(fab.entries.children[0].children[1])
            compare(fabSpy.count, 1)
            verify(!fab.isOpened)
        }

        function test_escape_closes() {
            mouseClick(fab.mainButton)
            verify(fab.isOpened)
            keyClick(Qt.Key_Escape)
            verify(!fab.isOpened)
        }

        function test_entries_are_disabled_while_closed() {
            verify(!fab.entries.children[0].entryEnabled)
        }

        // A control under a corner of the button's square, beside its circle, gets the press.
        function test_only_the_circle_of_the_button_takes_presses() {
            var clicks = 0
            var beneath = createTemporaryQmlObject("import QtQuick 2.12; MouseArea { anchors.fill: parent }", fabTarget)
            beneath.clicked.connect(function() { clicks += 1 })
            var button = fab.mainButton
            var circle = button.background
            mouseClick(button, circle.x + 2, circle.y + 2)
            compare(clicks, 1)
            verify(!fab.isOpened)
            mouseClick(button, circle.x + circle.width / 2, circle.y + 3)
            verify(fab.isOpened)
            compare(clicks, 1)
        }

        function test_backdrop_takes_clicks_only_while_open() {
            var clicks = 0
            var beneath = createTemporaryQmlObject("import QtQuick 2.12; MouseArea { anchors.fill: parent }", fabTarget)
            beneath.clicked.connect(function() { clicks += 1 })
            mouseClick(window, 20, 20)
            compare(clicks, 1)
            mouseClick(fab.mainButton)
            tryCompare(fab.entries, "scale", 1)
            mouseClick(window, 20, 20)
            compare(clicks, 1)
            verify(fab.isOpened)
        }
    }
}
