import QtQuick 2.12
import QtTest 1.2
import OndrixService 1.0

// The editing model as a page uses it: records that cannot be loaded, first and after a good
// one, leave the model as it was; the dragged bars reach their overlay.
Item {
    id: window

    width: 100
    height: 100

    VuntEnvironmentRigidSerializer_cpp {
        id: serializer
    }

    Component {
        id: editComponent
        RigidFieldEditCpp {}
    }

    Float4x2dArrayBackgroundCpp {
        id: overlay
    }

    TestCase {
        name: "RigidFieldEdit"

        function record(width, height, bars) {
            var list = []
            for (var i = 0; i < bars.length; ++i)
                list.push({ _position: { x: bars[i][0], y: bars[i][1] }, _properties: bars[i][2] })
            return serializer.serializeFromScheme({ schemeName: "puzzle", size: { x: width, y: height },
                                                    bars: list, ceiling: false, height: 0 })
        }

        function bytes(buffer) {
            return Array.prototype.slice.call(new Uint8Array(buffer))
        }

        function badRecords() {
            var good = record(10, 10, [[5, 5, 0]])
            var version2 = new Uint8Array(good.slice(0))
            version2[0] = 2
            return [
                { tag: "truncated", bytes: good.slice(0, good.byteLength - 3) },
                { tag: "version 2", bytes: version2.buffer },
                { tag: "2^40 x 2^40", bytes: record(Math.pow(2, 40), Math.pow(2, 40), []) }
            ]
        }

        function test_badRecordsFirstAndAfterAGoodOne() {
            var bad = badRecords()
            for (var i = 0; i < bad.length; ++i) {
                var edit = editComponent.createObject(window)
                edit.serializedEnvironment = bad[i].bytes
                compare(edit.fieldSize, Qt.size(0, 0), bad[i].tag)
                compare(edit.barsCount, 0, bad[i].tag)
                verify(!edit.canUndo, bad[i].tag)
                compare(edit.serializedEnvironment.byteLength, 0, bad[i].tag)
                edit.addBar(1, 1, 0)
                compare(edit.barsCount, 0, bad[i].tag)

                edit.serializedEnvironment = record(10, 6, [[5, 3, 1]])
                var before = bytes(edit.serializedEnvironment)
                edit.serializedEnvironment = bad[i].bytes
                compare(bytes(edit.serializedEnvironment), before, bad[i].tag)
                compare(edit.fieldSize, Qt.size(10, 6), bad[i].tag)
                compare(edit.getBar(0), Qt.vector3d(5, 3, 1), bad[i].tag)
                edit.destroy()
            }
        }

        function test_editsAndUndo() {
            var edit = editComponent.createObject(window)
            edit.serializedEnvironment = record(10, 10, [])
            verify(edit.isBarAcceptable(5, 5, 0))
            edit.addBar(5, 5, 0)
            compare(edit.barsCount, 1)
            verify(edit.canUndo)
            edit.undo()
            compare(edit.barsCount, 0)
            verify(edit.canRedo)
            compare(edit.getBarLockState(0, 0), 5)
            edit.fieldSize = Qt.size(4, 3)
            compare(edit.fieldSize, Qt.size(4, 3))
            edit.fieldSize = Qt.size(-1, 3)
            compare(edit.fieldSize, Qt.size(4, 3))
            edit.destroy()
        }

        function test_overlayReceivesTheDraggedBars() {
            var edit = editComponent.createObject(window, { detachedBarsOverlay: overlay })
            edit.serializedEnvironment = record(10, 10, [[5, 5, 0]])
            edit.onComponentCompleted()
            compare(overlay.textureSize, Qt.size(10, 10))
            edit.moveDetachedBars(1, 0)
            compare(overlay.textureData.length, 400)
            edit.destroy()
        }
    }
}
