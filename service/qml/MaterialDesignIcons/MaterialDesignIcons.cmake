# Included by service/qml/CMakeLists.txt: the icon font and its name table as program resources.
# The font comes from @mdi/font 2.4.85, fetched by scripts/install.d/mdi-font.sh into .deps/;
# MaterialDesignIcons.js is generated from the package's stylesheet at build time, and every
# QML file's icon names are checked against it. Sets ondrix_icon_resources (sources to compile)
# and the target OndrixIconNameCheck.
set(ONDRIX_MDI_PACKAGE "${CMAKE_SOURCE_DIR}/.deps/mdi-font/package" CACHE PATH
    "Unpacked @mdi/font 2.4.85 package (scripts/install.d/mdi-font.sh fetches it)")
set(mdi_font "${ONDRIX_MDI_PACKAGE}/fonts/materialdesignicons-webfont.ttf")
set(mdi_css "${ONDRIX_MDI_PACKAGE}/css/materialdesignicons.css")
if(NOT EXISTS "${mdi_font}" OR NOT EXISTS "${mdi_css}")
    message(FATAL_ERROR "The Material Design Icons font is missing from ${ONDRIX_MDI_PACKAGE}: "
        "run scripts/install.sh (or bash scripts/install.d/mdi-font.sh) first.")
endif()

set(mdi_script "${CMAKE_CURRENT_LIST_DIR}/IconTable.cmake")
set(mdi_out "${CMAKE_CURRENT_BINARY_DIR}/MaterialDesignIcons")
set(mdi_js "${mdi_out}/MaterialDesignIcons.js")
set(mdi_qrc "${mdi_out}/MaterialDesignIcons.qrc")
file(MAKE_DIRECTORY "${mdi_out}")

add_custom_command(OUTPUT "${mdi_js}"
    COMMAND ${CMAKE_COMMAND} -DMODE=generate "-DCSS=${mdi_css}" "-DOUT=${mdi_js}" -P "${mdi_script}"
    DEPENDS "${mdi_css}" "${mdi_script}"
    COMMENT "Generating MaterialDesignIcons.js from the @mdi/font stylesheet"
    VERBATIM)

# Every QML and script file of the program and of the QML tests may name icons.
file(GLOB_RECURSE mdi_users CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/service/*.qml" "${CMAKE_SOURCE_DIR}/service/*.js"
    "${CMAKE_SOURCE_DIR}/tests/qml/*.qml")
list(SORT mdi_users)
string(REPLACE ";" "\n" mdi_users_text "${mdi_users}")
file(WRITE "${mdi_out}/icon-users.txt.in" "${mdi_users_text}\n")
configure_file("${mdi_out}/icon-users.txt.in" "${mdi_out}/icon-users.txt" COPYONLY)
set(mdi_stamp "${mdi_out}/icon-names.checked")
add_custom_command(OUTPUT "${mdi_stamp}"
    COMMAND ${CMAKE_COMMAND} -DMODE=check "-DTABLE=${mdi_js}" "-DFILES=${mdi_out}/icon-users.txt"
        "-DSTAMP=${mdi_stamp}" -P "${mdi_script}"
    DEPENDS "${mdi_js}" "${mdi_script}" "${mdi_out}/icon-users.txt" ${mdi_users}
    COMMENT "Checking the icon names used by QML files"
    VERBATIM)
add_custom_target(OndrixIconNameCheck ALL DEPENDS "${mdi_stamp}")

# The resource paths are the ones the QML files import.
file(WRITE "${mdi_qrc}.in" "<RCC>
    <qresource prefix=\"/MaterialDesignIcons\">
        <file alias=\"MaterialDesignIconsFont.ttf\">${mdi_font}</file>
        <file alias=\"MaterialDesignIcons.js\">${mdi_js}</file>
    </qresource>
</RCC>
")
configure_file("${mdi_qrc}.in" "${mdi_qrc}" COPYONLY)
qt5_add_resources(ondrix_icon_resources "${mdi_qrc}")
