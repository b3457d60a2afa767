import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import "qrc:/EnvironmentRigidEditor"
import EnvironmentEditorPopupHints 1.0
import "qrc:/Components/Dialogs"

// Small parts of the rigid editor page: the close question and the quality label.
Item {
    id: window

    width: 600
    height: 400

    DialogLoader {
        id: loader
    }

    Component {
        id: closeComponent
        CloseEditorDialog {}
    }

    QualityLabel {
        id: quality
        caption: "Tracking quality: "
    }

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

    TestCase {
        name: "RigidEditorParts"
        when: windowShown

        function test_close_question_buttons_data() {
            return [
                { tag: "keep editing", button: "keepEditingButton", discarded: 0, applied: 0 },
                { tag: "discard", button: "discardButton", discarded: 1, applied: 0 },
                { tag: "apply", button: "applyButton", discarded: 0, applied: 1 },
            ]
        }

        function test_close_question_buttons(data) {
            loader.load(closeComponent, {})
            var question = loader.item
            var discarded = 0
            var applied = 0
            question.discard.connect(function() { ++discarded })
            question.apply.connect(function() { ++applied })
            tryCompare(question.dialog, "opened", true)
            compare(findByName(question.dialog.contentItem, "questionLabel").text, "Discard your changes and quit editing?")
            mouseClick(findByName(question.dialogButtonsItem, data.button))
            tryCompare(question.dialog, "visible", false)
            compare([discarded, applied], [data.discarded, data.applied])
        }

        function test_popup_hints_are_registered() {
            compare(EnvironmentEditorPopupHints.panButton, "Pan, zoom and common actions")
            compare(EnvironmentEditorPopupHints.redo, "Redo. Hotkey: ctrl+shift+z")
        }

        function test_quality_label_shows_changes_after_the_first() {
            var value = findByName(quality, "valueLabel")
            var difference = findByName(quality, "differenceLabel")
            quality.value = 0.5
            compare(value.text, "0.50")
            compare(difference.opacity, 0)
            quality.value = 0.75
            compare(difference.text, "+0.25")
            compare(String(difference.color), "#008000")
            quality.value = 0.7
            compare(difference.text, "-0.05")
            compare(String(difference.color), "#ff0000")
            tryCompare(difference, "opacity", 0, 10000)
            quality.decimals = 0
            quality.value = 13
            compare(value.text, "13")
        }
    }
}
