.pragma library
.import OndrixService 1.0 as Native
// Checks and conversions shared by the dialogs: names, numbers, field sizes, angles, scrolling.
// The name rules themselves are the program's (Native.EntityNames); this file only orders them
// into a dialog's messages.

function calculateFieldSideCellsCount(size, cellSize) {
    return Math.round(size / cellSize)
}

function calculateFieldSideSize(cellsCount, cellSize) {
    var size = cellsCount * cellSize
    if (isNaN(size))
        return "0.0"
    return size.toFixed(2)
}

function setFieldWH(widthField, heightField, cellsX, cellsY, cellSize) {
    widthField.text = calculateFieldSideSize(cellsX, cellSize)
    heightField.text = calculateFieldSideSize(cellsY, cellSize)
}

function checkDigitalField(field) {
    if (!field)
        return true
    var number = parseFloat(field.text)
    return !(isNaN(number) || number === 0)
}

// A name as the rules read it: a missing name is the empty one.
function nameText(name) {
    return name === undefined || name === null ? "" : String(name)
}

// The first failing name check of an entity dialog, or "". checks lists the dialog's checks in
// the order it applies them, each [kind, text]: "empty" (empty or spaces only), "reserved"
// (exactly "default", the store's alias of the default entry), "exists" (isTaken(name) is true)
// and "invalid" (not a storable name).
function entityNameError(name, checks, isTaken) {
    var text = nameText(name)
    for (var i = 0; i < checks.length; ++i) {
        var kind = checks[i][0]
        var failed = false
        if (kind === "empty")
            failed = Native.EntityNames.isBlank(text)
        else if (kind === "reserved")
            failed = Native.EntityNames.isReserved(text)
        else if (kind === "exists")
            failed = isTaken ? isTaken(text) === true : false
        else if (kind === "invalid")
            failed = !Native.EntityNames.hasStorableForm(text)
        if (failed)
            return checks[i][1]
    }
    return ""
}

function isUniqueName(model, name) {
    if (model && typeof model.containsName === "function")
        return !model.containsName(name)
    if (model && typeof model.contains === "function")
        return !model.contains(name)
    return true
}

// messages: { emptyName, invalidName, notUniqueName } in, errorText out. invalidName is
// optional; a generic text stands in when a dialog has none of its own.
function checkNameField(field, messages, currentName, model) {
    var text = nameText(field ? field.text : "")
    if (Native.EntityNames.isBlank(text)) {
        messages.errorText = messages.emptyName
        return false
    }
    if (!Native.EntityNames.hasStorableForm(text)) {
        messages.errorText = messages.invalidName !== undefined ? messages.invalidName : "Error: invalid name"
        return false
    }
    if (text !== currentName && !isUniqueName(model, text)) {
        messages.errorText = messages.notUniqueName
        return false
    }
    return true
}

function degrees(radians) {
    return radians * 180 / Math.PI
}

function radians(degrees) {
    return degrees * Math.PI / 180
}

// Gives the field the focus and scrolls the flickable so that the field's top shows.
function scrollToField(field, flickable) {
    if (!field)
        return
    field.forceActiveFocus()
    if (!flickable)
        return
    var scrollable = flickable.isFlickable !== undefined ? flickable.isFlickable
                                                          : flickable.contentHeight > flickable.height
    if (!scrollable)
        return
    var top = field.mapToItem(flickable.contentItem, 0, 0).y
    if (top >= flickable.contentY && top <= flickable.contentY + flickable.height)
        return
    if (flickable.contentHeight - top < flickable.height)
        flickable.contentY = flickable.contentHeight - flickable.height
    else
        flickable.contentY = top
}
