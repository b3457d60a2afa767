# Included by service/qml/CMakeLists.txt: the icon font and its name table as program resources.
# The font comes from @mdi/font 2.4.85: the folder ONDRIX_MDI_FONT_DIR names (a packager's offline
# copy), else the package that scripts/fetch-mdi-font.sh fetches from the npm registry into .deps/
# at configure time. MaterialDesignIcons.js is generated from the package's stylesheet at build
# time, and every QML file's icon names are checked against it. Sets ondrix_icon_resources
# (sources to compile) and the target OndrixIconNameCheck.
include(${CMAKE_CURRENT_LIST_DIR}/FontPackage.cmake)
set(ONDRIX_MDI_FONT_DIR "" CACHE PATH
    "Unpacked @mdi/font 2.4.85 package (the folder with fonts/ and css/); empty: fetched from the npm registry")
ondrix_mdi_font_package(mdi_package GIVEN "${ONDRIX_MDI_FONT_DIR}"
    FETCH_INTO "${CMAKE_SOURCE_DIR}/.deps/mdi-font/package"
    FETCH_SCRIPT "${CMAKE_SOURCE_DIR}/scripts/fetch-mdi-font.sh")
set(mdi_font "${mdi_package}/fonts/materialdesignicons-webfont.ttf")
set(mdi_css "${mdi_package}/css/materialdesignicons.css")
# A package that has gone (.deps/ cleaned) makes the build configure again, which fetches it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${mdi_font}" "${mdi_css}")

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

# Every QML and script file of the program may name icons: the entries of its .qrc files (those
# of this folder and the scene engine's). The QML tests add their own files to the check target's
# ONDRIX_ICON_USERS (tests/qml/CMakeLists.txt).
get_target_property(engine_sources OndrixEngine SOURCES)
get_target_property(engine_folder OndrixEngine SOURCE_DIR)
list(FILTER engine_sources INCLUDE REGEX "[.]qrc$")
set(mdi_users "")
foreach(qrc ${resource_files} ${engine_sources})
    get_filename_component(qrc ${qrc} ABSOLUTE BASE_DIR ${engine_folder})
    # A file added to a .qrc joins the check at the next configure.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qrc})
    get_filename_component(qrc_folder ${qrc} DIRECTORY)
    file(STRINGS ${qrc} entries REGEX "<file[^>]*>[^<]+[.](qml|js)</file>")
    foreach(entry ${entries})
        string(REGEX REPLACE "^.*<file[^>]*>([^<]+)</file>.*$" "\\1" user "${entry}")
        get_filename_component(user ${user} ABSOLUTE BASE_DIR ${qrc_folder})
        list(APPEND mdi_users ${user})
    endforeach()
endforeach()
list(SORT mdi_users)
set(mdi_users_list "$<TARGET_PROPERTY:OndrixIconNameCheck,ONDRIX_ICON_USERS>")
file(GENERATE OUTPUT "${mdi_out}/icon-users.txt" CONTENT "$<JOIN:${mdi_users_list},\n>\n")
set(mdi_stamp "${mdi_out}/icon-names.checked")
add_custom_command(OUTPUT "${mdi_stamp}"
    COMMAND ${CMAKE_COMMAND} -DMODE=check "-DTABLE=${mdi_js}" "-DFILES=${mdi_out}/icon-users.txt"
        "-DSTAMP=${mdi_stamp}" -P "${mdi_script}"
    DEPENDS "${mdi_js}" "${mdi_script}" "${mdi_out}/icon-users.txt" "${mdi_users_list}"
    COMMENT "Checking the icon names used by QML files"
    VERBATIM)
add_custom_target(OndrixIconNameCheck ALL DEPENDS "${mdi_stamp}")
set_property(TARGET OndrixIconNameCheck PROPERTY ONDRIX_ICON_USERS ${mdi_users})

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
