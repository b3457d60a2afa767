import QtQml 2.12
import QtQuick 2.12

// Keys the editor's frame does not take: undo and redo in edit mode, the features while F is
// held, Delete for the selected bars. Each answers whether it took the key.
QtObject {
    id: root

    // The editor page: its tool, field and model.
    property var editor: null

    function handleKeyPress(event) {
        if (event.key === Qt.Key_Z && (event.modifiers & Qt.ControlModifier)) {
            if (root.editor.mode !== "edit")
                return false
            if (event.modifiers & Qt.ShiftModifier)
                root.editor.fieldView.cpp.redo()
            else
                root.editor.fieldView.cpp.undo()
            return true
        }
        if (event.key === Qt.Key_F) {
            if (!event.isAutoRepeat)
                root.editor.showFeatures(true)
            return true
        }
        if (event.key === Qt.Key_Delete) {
            root.editor.editorModel.removeSelectedBars()
            return true
        }
        return false
    }

    function handleKeyRelease(event) {
        if (event.key === Qt.Key_F && !event.isAutoRepeat) {
            root.editor.editorModel.displayFeaturesMode = false
            return true
        }
        return false
    }
}
