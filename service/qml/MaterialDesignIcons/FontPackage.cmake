# ondrix_mdi_font_package(<out variable> GIVEN <folder or empty> FETCH_INTO <folder> FETCH_SCRIPT <script>)
# Finds the unpacked @mdi/font package (the folder holding fonts/materialdesignicons-webfont.ttf
# and css/materialdesignicons.css). A given folder is a packager's offline copy: it is taken as it
# is and nothing is fetched, so a build without network works; a given folder without the two
# files stops the configure. Without one, the fetch script brings the package from the npm
# registry into FETCH_INTO (it skips the download when the package is already there).
function(ondrix_mdi_font_package out_variable)
    cmake_parse_arguments(ARG "" "GIVEN;FETCH_INTO;FETCH_SCRIPT" "" ${ARGN})
    set(files fonts/materialdesignicons-webfont.ttf css/materialdesignicons.css)
    if(ARG_GIVEN)
        foreach(file ${files})
            if(NOT EXISTS "${ARG_GIVEN}/${file}")
                message(FATAL_ERROR "ONDRIX_MDI_FONT_DIR=${ARG_GIVEN} holds no ${file}: give the folder "
                    "of the unpacked @mdi/font 2.4.85 package (the one with fonts/ and css/), or leave "
                    "the setting empty to fetch it from the npm registry.")
            endif()
        endforeach()
        set(${out_variable} "${ARG_GIVEN}" PARENT_SCOPE)
        return()
    endif()
    execute_process(COMMAND bash "${ARG_FETCH_SCRIPT}" RESULT_VARIABLE result)
    foreach(file ${files})
        if(NOT result EQUAL 0 OR NOT EXISTS "${ARG_FETCH_INTO}/${file}")
            message(FATAL_ERROR "The Material Design Icons font could not be fetched from the npm "
                "registry into ${ARG_FETCH_INTO}. Without network, give an unpacked copy of the "
                "@mdi/font 2.4.85 package: cmake -DONDRIX_MDI_FONT_DIR=<folder with fonts/ and css/>.")
        endif()
    endforeach()
    set(${out_variable} "${ARG_FETCH_INTO}" PARENT_SCOPE)
endfunction()
