import QtQuick 2.12
import QtTest 1.2
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons

// The generated icon table and the icon font in the resources.
TestCase {
    name: "IconTable"

    FontLoader {
        id: iconFont
        source: "qrc:/MaterialDesignIcons/MaterialDesignIconsFont.ttf"
    }

    function test_glyphs_data() {
        return [
            { tag: "first", name: "access_point", code: 0xF002 },
            { tag: "hyphens become underscores", name: "dots_vertical", code: 0xF1D9 },
            { tag: "plus", name: "plus", code: 0xF415 },
            { tag: "four words", name: "square_edit_outline", code: 0xF90B },
            { tag: "reserved word delete", name: "delete", code: 0xF1C0 },
            { tag: "reserved word null", name: "null", code: 0xF7E1 },
            { tag: "reserved word function", name: "function", code: 0xF295 },
            { tag: "lowest code point", name: "vector_square", code: 0xF001 },
            { tag: "highest code point", name: "whistle", code: 0xF9B5 }
        ]
    }

    function test_glyphs(data) {
        var glyph = MaterialDesignIcons[data.name]
        verify(glyph !== undefined, data.name)
        compare(glyph.length, 1)
        compare(glyph.charCodeAt(0), data.code)
    }

    function test_table() {
        compare(MaterialDesignIcons.glyphCount, 2486)
        compare(MaterialDesignIcons.fontFamily, "Material Design Icons")
        var highest = 0
        var lowest = 0xFFFF
        for (var key in MaterialDesignIcons) {
            var value = MaterialDesignIcons[key]
            if (typeof value !== "string" || key === "fontFamily")
                continue
            highest = Math.max(highest, value.charCodeAt(0))
            lowest = Math.min(lowest, value.charCodeAt(0))
        }
        compare(lowest, 0xF001)
        compare(highest, 0xF9B5)
    }

    function test_font() {
        tryCompare(iconFont, "status", FontLoader.Ready)
        compare(iconFont.name, MaterialDesignIcons.fontFamily)
    }
}
