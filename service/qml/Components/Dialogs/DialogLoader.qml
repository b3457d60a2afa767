import QtQuick 2.12

// Opens a CustomDialog component with arguments; every load creates the dialog anew, so no state
// of an earlier opening survives.
Loader {
    id: loader

    function load(component, args) {
        loader.sourceComponent = null
        loader.sourceComponent = component
        if (!loader.item)
            return
        loader.item.arguments = args
        loader.item.dialog.open()
    }
}
