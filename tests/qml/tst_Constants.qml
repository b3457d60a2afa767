import QtQuick 2.12
import QtTest 1.2
import "qrc:/OndrixUI"
import "qrc:/OndrixUI/Components"

// The kit's singletons as the qmldir files declare them.
TestCase {
    name: "Constants"

    function test_kui() {
        compare(KUI.fontPixelSize, 14)
        verify(KUI.mmToPix > 0, "pixel density " + KUI.mmToPix)
        fuzzyCompare(KUI.mmToPix * KUI.pixToMm, 1, 1e-9)
    }

    function test_metrics() {
        compare(KUIMetricConstants.toolBarHeight, 56)
        compare(KUIMetricConstants.tabBarHeight, KUIMetricConstants.toolBarHeight)
        compare(KUIMetricConstants.leftRightDialogContentMargin, 24)
        compare(KUIMetricConstants.dialogHeaderBottomMargin, 20)
    }

    function test_style() {
        verify(Qt.colorEqual(KUIStyleConstants.hoveredColor, "#eeeeee"))
        verify(Qt.colorEqual(KUIStyleConstants.darkTextColor, "#4d4d4d"))
        compare(KUIStyleConstants.dialogHeaderFontPixelSize, 20)
        compare(KUIStyleConstants.toolBarLabelFontPixelSize, 20)
    }
}
