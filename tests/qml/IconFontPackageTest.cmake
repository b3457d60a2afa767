# cmake -DHELPER=<FontPackage.cmake> -DWORK=<empty folder> -P IconFontPackageTest.cmake
# Where the configure step takes the icon font from: a given offline copy is used and nothing is
# fetched (the fetch script here only leaves a mark, as a download would), a given folder without
# the font stops the configure, and without one the fetch runs and its folder is used. Each case
# runs in a cmake process of its own (-DCASE), since a stopped configure ends the process.
cmake_minimum_required(VERSION 3.16)
set(fetch_into "${WORK}/fetched/package")
set(fetch_script "${WORK}/fetch.sh")

function(make_package folder)
    file(WRITE "${folder}/fonts/materialdesignicons-webfont.ttf" "font")
    file(WRITE "${folder}/css/materialdesignicons.css" "css")
endfunction()

if(DEFINED CASE)
    include("${HELPER}")
    ondrix_mdi_font_package(package GIVEN "${GIVEN}" FETCH_INTO "${fetch_into}" FETCH_SCRIPT "${fetch_script}")
    message(STATUS "package: ${package}")
    return()
endif()

file(REMOVE_RECURSE "${WORK}")
make_package("${WORK}/offline")
file(MAKE_DIRECTORY "${WORK}/empty")
# The stand-in of the npm fetch: marks that it ran and unpacks a package unless told to fail.
file(WRITE "${fetch_script}" "touch '${WORK}/fetch-ran'
[ -e '${WORK}/no-network' ] && exit 1
mkdir -p '${fetch_into}/fonts' '${fetch_into}/css'
echo font > '${fetch_into}/fonts/materialdesignicons-webfont.ttf'
echo css > '${fetch_into}/css/materialdesignicons.css'
")

# name | given folder | no network | expected exit | expected text | fetch runs
set(cases
    "offline copy|${WORK}/offline|0|0|package: ${WORK}/offline|0"
    "offline copy without network|${WORK}/offline|1|0|package: ${WORK}/offline|0"
    "given folder without the font|${WORK}/empty|0|1|holds no fonts/materialdesignicons-webfont.ttf|0"
    "nothing given|||0|package: ${fetch_into}|1"
    "nothing given, no network||1|1|could not be fetched from the npm registry|1")
set(failures 0)
foreach(case ${cases})
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 given)
    list(GET fields 2 offline)
    list(GET fields 3 expected_failure)
    list(GET fields 4 expected_text)
    list(GET fields 5 expected_fetch)
    file(REMOVE_RECURSE "${WORK}/fetched" "${WORK}/fetch-ran" "${WORK}/no-network")
    if(offline)
        file(WRITE "${WORK}/no-network" "")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DCASE=1 "-DHELPER=${HELPER}" "-DWORK=${WORK}" "-DGIVEN=${given}"
            -P "${CMAKE_CURRENT_LIST_FILE}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(failed 0)
    if(NOT result EQUAL 0)
        set(failed 1)
    endif()
    set(fetched 0)
    if(EXISTS "${WORK}/fetch-ran")
        set(fetched 1)
    endif()
    # Messages come wrapped: compare with the white space folded.
    string(REGEX REPLACE "[ \t\n]+" " " flat "${output}")
    string(FIND "${flat}" "${expected_text}" found)
    if(NOT failed EQUAL expected_failure OR NOT fetched EQUAL expected_fetch OR found EQUAL -1)
        message("FAILED ${name}: stopped ${failed} (expected ${expected_failure}), fetched ${fetched} "
            "(expected ${expected_fetch}), output:\n${output}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures} case(s) failed")
endif()
message("every case passed")
