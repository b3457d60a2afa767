# Helpers shared by every folder's CMakeLists.txt.
include(GoogleTest)

# ondrix_write_if_changed(<file> <content>)
# Writes a file at configure time only when its content differs: a file that the build depends on
# keeps its time stamp, so configuring again rebuilds and relinks nothing.
function(ondrix_write_if_changed file content)
    file(WRITE "${file}.new" "${content}")
    configure_file("${file}.new" "${file}" COPYONLY)
endfunction()

# ondrix_note_declared(<target>)
# Keeps the order in which the folders' CMakeLists.txt declare their targets: the order they write
# down as their dependency order, which the include check holds them to. Every declaring helper
# calls it.
function(ondrix_note_declared target)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY ONDRIX_DECLARED ${target})
endfunction()

# ondrix_list_unbuilt_target(<name> SOURCES <files>... [LINKS <targets>...])
# Names a target that this build leaves out (a fuzzer outside the fuzz build, a Qt part in a Qt-free
# build, ...) with its files and links, so that the target list still says whose files these are:
# scripts/check-includes.sh checks them against the links. The declaring helpers call it.
function(ondrix_list_unbuilt_target name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    ondrix_note_declared(${name})
    set(owned "")
    foreach(file ${ARG_SOURCES})
        get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND owned ${file})
    endforeach()
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY ONDRIX_UNBUILT_TARGETS ${name})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY ONDRIX_FILES_${name} ${owned})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY ONDRIX_LINKS_${name} ${ARG_LINKS})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY ONDRIX_FOLDER_${name} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# One helper per kind of test program:
#   ondrix_add_gtest       a Qt-free GoogleTest program; each case is its own CTest test
#   ondrix_add_qt_gtest    a GoogleTest program of Qt code, offscreen, under the one Qt test main
#   ondrix_add_quick_test  the program's Qt Quick Test runner over a folder or file of QML suites,
#                          offscreen or in a real window
#   ondrix_add_window_test a GoogleTest program of Qt code in a real window (Xvfb)
# and ondrix_add_xvfb_test, which runs any command in a real window (a script that starts the
# program, a program declared above) and which the last two use. Every suite reaches
# "support/HangGuard.h".

# The GoogleTest program behind ondrix_add_gtest and ondrix_add_qt_gtest: false in <built> when
# this build leaves it out.
function(_ondrix_gtest_program name qt built)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    set(${built} TRUE PARENT_SCOPE)
    if(qt AND NOT ONDRIX_WITH_QT)
        ondrix_list_unbuilt_target(${name} SOURCES ${ARG_SOURCES} LINKS ${ARG_LIBS} OndrixTestBasics)
        set(${built} FALSE PARENT_SCOPE)
        return()
    endif()
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    ondrix_note_declared(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} OndrixTestBasics GTest::gtest GTest::gmock Threads::Threads)
    if(qt)
        # The one Qt test main of tests/support (QtTestMain.h says how a suite changes what it makes).
        target_link_libraries(${name} PRIVATE OndrixQtTestMain)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
endfunction()

# Each case of a GoogleTest program its own CTest test, labelled <label> (one label per case:
# discovery cannot carry a list-valued property; the sanitizer build runs the "qtfree" ones).
function(_ondrix_discover_cases name label)
    # Qt tests draw offscreen with the software backend, both when CTest lists the cases and
    # when it runs them; discovery would drop a multi-value ENVIRONMENT property.
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
        env QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}."
        PROPERTIES LABELS "${label}" TIMEOUT 300)
endfunction()

# ondrix_add_gtest(<name> SOURCES ... [LIBS ...] [TSAN])
# A Qt-free GoogleTest program under GoogleTest's main, built in every build. TSAN marks a suite
# of threaded code: the ThreadSanitizer build builds and runs only those (it lists them in
# tsan-tests.txt).
function(ondrix_add_gtest name)
    cmake_parse_arguments(ARG "TSAN" "" "SOURCES;LIBS" ${ARGN})
    if(ARG_TSAN)
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY ONDRIX_TSAN_TESTS ${name})
    endif()
    _ondrix_gtest_program(${name} FALSE built SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
    _ondrix_discover_cases(${name} qtfree)
endfunction()

# ondrix_add_qt_gtest(<name> SOURCES ... [LIBS ...])
# A GoogleTest program of Qt code under the one Qt test main, each case offscreen in a process of
# its own; left out of the Qt-free builds.
function(ondrix_add_qt_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    _ondrix_gtest_program(${name} TRUE built SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
    if(built)
        _ondrix_discover_cases(${name} qt)
    endif()
endfunction()

# ondrix_add_xvfb_test(NAME <test> [LOOP basic|threaded|default] [OUTPUT <folder>] [LABELS ...]
#     [TIMEOUT <s>] [ENVIRONMENT <VAR=value>...] [FAIL_ON <regex>...]
#     [PROPERTIES <property> <value> ...] COMMAND <command> [<argument>...])
# A command in a real X window (Xvfb, software OpenGL, cmake/RunOnXvfb.sh) with one Qt Quick
# render loop (default: Qt's choice). Screenshots, when asked for (ONDRIX_SCREENSHOTS, or the
# ONDRIX_TEST_SCREENSHOTS option), go to <build folder>/<OUTPUT> (default: the test's name).
# LABELS default to "qt;xvfb", TIMEOUT to 300 s. A line of output that matches a FAIL_ON
# expression fails the test. PROPERTIES takes single-valued test properties.
function(ondrix_add_xvfb_test)
    cmake_parse_arguments(ARG "" "NAME;LOOP;OUTPUT;TIMEOUT" "LABELS;ENVIRONMENT;FAIL_ON;PROPERTIES;COMMAND" ${ARGN})
    if(NOT ARG_LOOP)
        set(ARG_LOOP default)
    endif()
    if(NOT ARG_OUTPUT)
        set(ARG_OUTPUT ${ARG_NAME})
    endif()
    if(NOT ARG_LABELS)
        set(ARG_LABELS qt xvfb)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(screenshots)
    if(ONDRIX_TEST_SCREENSHOTS)
        set(screenshots env ONDRIX_SCREENSHOTS=1)
    endif()
    add_test(NAME ${ARG_NAME}
        COMMAND ${screenshots} bash ${PROJECT_SOURCE_DIR}/cmake/RunOnXvfb.sh ${ARG_LOOP}
            ${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT} ${ARG_COMMAND})
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES})
    if(ARG_ENVIRONMENT)
        set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    if(ARG_FAIL_ON)
        set_tests_properties(${ARG_NAME} PROPERTIES FAIL_REGULAR_EXPRESSION "${ARG_FAIL_ON}")
    endif()
endfunction()

# ondrix_add_quick_test(NAME <test> INPUT <folder or .qml file> [ARGS ...] [WINDOW]
#     [LOOPS <loop>...] [OUTPUT <folder>] [LAUNCHER <command>...] [ENVIRONMENT <VAR=value>...]
#     [FAIL_ON <regex>...] [TIMEOUT <s>] [PROPERTIES <property> <value> ...])
# The program's Qt Quick Test runner (OndrixQmlTests, tests/qml) over QML suites, labelled
# "qml". Offscreen with the software backend; WINDOW runs it in a real window (label "xvfb" too,
# see ondrix_add_xvfb_test), once per render loop of LOOPS as <test>.<loop> with screenshots in
# <OUTPUT>-<loop>. LAUNCHER goes before the runner (a script that seeds what the suites need).
function(ondrix_add_quick_test)
    cmake_parse_arguments(ARG "WINDOW" "NAME;INPUT;OUTPUT;TIMEOUT"
        "ARGS;LOOPS;LAUNCHER;ENVIRONMENT;FAIL_ON;PROPERTIES" ${ARGN})
    get_filename_component(input ${ARG_INPUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(command ${ARG_LAUNCHER} $<TARGET_FILE:OndrixQmlTests> -input ${input} ${ARG_ARGS})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(NOT ARG_WINDOW)
        add_test(NAME ${ARG_NAME} COMMAND ${command})
        set_tests_properties(${ARG_NAME} PROPERTIES LABELS qml TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES})
        set_tests_properties(${ARG_NAME} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;${ARG_ENVIRONMENT}")
        if(ARG_FAIL_ON)
            set_tests_properties(${ARG_NAME} PROPERTIES FAIL_REGULAR_EXPRESSION "${ARG_FAIL_ON}")
        endif()
        return()
    endif()
    if(NOT ARG_OUTPUT)
        set(ARG_OUTPUT ${ARG_NAME})
    endif()
    set(loops default)
    if(ARG_LOOPS)
        set(loops ${ARG_LOOPS})
    endif()
    foreach(loop ${loops})
        set(name ${ARG_NAME})
        set(output ${ARG_OUTPUT})
        if(ARG_LOOPS)
            set(name ${ARG_NAME}.${loop})
            set(output ${ARG_OUTPUT}-${loop})
        endif()
        ondrix_add_xvfb_test(NAME ${name} LOOP ${loop} OUTPUT ${output} LABELS qml xvfb TIMEOUT ${ARG_TIMEOUT}
            ENVIRONMENT ${ARG_ENVIRONMENT} FAIL_ON ${ARG_FAIL_ON} PROPERTIES ${ARG_PROPERTIES} COMMAND ${command})
    endforeach()
endfunction()

# ondrix_add_window_test(<name> SOURCES ... [LIBS ...] [LOOPS <loop>...]
#     [SEPARATE <Suite.Case>... [WITH_REST]] [TIMEOUT <s>])
# A GoogleTest program of Qt code under the one Qt test main, run in a real window (see
# ondrix_add_xvfb_test). Without LOOPS or SEPARATE its cases run in one process, as the test
# <name>. LOOPS runs them once per Qt Quick render loop, as <name>.<loop> ("basic" paints on the
# GUI thread, "threaded" on a render thread). SEPARATE runs each named case in a process of its
# own, as <name>.<Case> (for what Qt sets up once per process); WITH_REST runs the others
# together as <name>. Screenshots go to <build folder>/<name>[-<loop>].
function(ondrix_add_window_test name)
    cmake_parse_arguments(ARG "WITH_REST" "TIMEOUT" "SOURCES;LIBS;LOOPS;SEPARATE" ${ARGN})
    if(NOT ONDRIX_WITH_QT)
        ondrix_list_unbuilt_target(${name} SOURCES ${ARG_SOURCES} LINKS ${ARG_LIBS})
        return()
    endif()
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    ondrix_note_declared(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} OndrixQtTestMain OndrixTestBasics GTest::gtest Threads::Threads)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    foreach(loop ${ARG_LOOPS})
        ondrix_add_xvfb_test(NAME ${name}.${loop} LOOP ${loop} OUTPUT ${name}-${loop} TIMEOUT ${ARG_TIMEOUT}
            COMMAND $<TARGET_FILE:${name}>)
    endforeach()
    set(rest)
    foreach(case ${ARG_SEPARATE})
        string(REGEX REPLACE "^[^.]*[.]" "" short ${case})
        ondrix_add_xvfb_test(NAME ${name}.${short} OUTPUT ${name} TIMEOUT ${ARG_TIMEOUT}
            COMMAND $<TARGET_FILE:${name}> --gtest_filter=${case})
        list(APPEND rest ${case})
    endforeach()
    if(NOT ARG_LOOPS AND (NOT ARG_SEPARATE OR ARG_WITH_REST))
        set(filter)
        if(rest)
            string(REPLACE ";" ":" rest "${rest}")
            set(filter --gtest_filter=-${rest})
        endif()
        ondrix_add_xvfb_test(NAME ${name} OUTPUT ${name} TIMEOUT ${ARG_TIMEOUT}
            COMMAND $<TARGET_FILE:${name}> ${filter})
    endif()
endfunction()

# ondrix_add_benchmark(<name> SOURCES ... [LIBS ...])
function(ondrix_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT ONDRIX_BENCH OR ONDRIX_SANITIZE OR ONDRIX_FUZZ)
        ondrix_list_unbuilt_target(${name} SOURCES ${ARG_SOURCES} LINKS ${ARG_LIBS})
        return()
    endif()
    find_package(benchmark REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    ondrix_note_declared(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
endfunction()

# ondrix_add_fuzzer(<name> SOURCES ... [LIBS ...] [CORPUS dir])
# libFuzzer target, built only in the clang fuzz build; CI runs each for a bounded time.
function(ondrix_add_fuzzer name)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    if(NOT ONDRIX_FUZZ)
        ondrix_list_unbuilt_target(${name} SOURCES ${ARG_SOURCES} LINKS ${ARG_LIBS})
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    ondrix_note_declared(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY ONDRIX_FUZZERS "${name}|${ARG_CORPUS}")
endfunction()

# ondrix_add_library_module(<name> SOURCES ... [LIBS ...] EXPORTS sym...)
# A run-time-loaded shared library: only the listed C entry points are exported (a version
# script also hides template instantiations that system headers would give default visibility).
function(ondrix_add_library_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;EXPORTS" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    ondrix_note_declared(${name})
    set_target_properties(${name} PROPERTIES PREFIX "lib")
    target_link_libraries(${name} PRIVATE OndrixContract ${ARG_LIBS})
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
    string(REPLACE ";" "; " symbols "${ARG_EXPORTS}")
    ondrix_write_if_changed(${script} "{\n  global: ${symbols};\n  local: *;\n};\n")
    target_link_options(${name} PRIVATE -Wl,--version-script=${script} -Wl,--exclude-libs,ALL)
    # clang's sanitizer runtime comes with the executable, so a fuzz build cannot demand it here.
    if(NOT ONDRIX_FUZZ)
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# ondrix_expose_headers(<target> AS <prefix> [HEADER_BASE <dir>] HEADERS <header>...)
# Gives <target> an include root of its own in the build tree that holds only the listed headers,
# as links under <prefix>/ (for example "records/Base64.h"), at their path below HEADER_BASE (the
# current folder by default). Whoever links the target reaches these headers and nothing else of
# the source tree, so the link lists, not good will, decide what a part can include. The step
# behind ondrix_add_static_library; folders do not call it themselves.
function(ondrix_expose_headers target)
    cmake_parse_arguments(ARG "" "AS;HEADER_BASE" "HEADERS" ${ARGN})
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    set(base ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_HEADER_BASE)
        get_filename_component(base ${ARG_HEADER_BASE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    # Rebuilt at every configure, so a header dropped from the list is gone from the root.
    file(REMOVE_RECURSE ${root})
    foreach(header ${ARG_HEADERS})
        get_filename_component(source ${header} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        file(RELATIVE_PATH relative ${base} ${source})
        if(relative MATCHES "^[.][.]/")
            message(FATAL_ERROR "${target}: the public header ${header} lies outside ${base}")
        endif()
        get_filename_component(folder ${root}/${ARG_AS}/${relative} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(CREATE_LINK ${source} ${root}/${ARG_AS}/${relative} SYMBOLIC)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()

# ondrix_add_static_library(<target> [AS <prefix>] [QT] [OBJECT] [HEADER_BASE <dir>]
#     SOURCES <.cpp and public .h>... [INTERNAL_HEADERS <.h>...]
#     [LINKS <targets>...] [PRIVATE_LINKS <targets>...])
# The one way to declare a library of this project that is not loaded at run time: a part of the
# program (a folder of service/, or a Qt-free core inside one), a library the deliverables share,
# or a helper of the tests. Its public headers are the .h files of SOURCES, included as
# "<prefix>/<path below HEADER_BASE>" by itself and by whatever links it, and nothing else of the
# source tree. INTERNAL_HEADERS are not exposed: only the files of its folder reach them, by path
# (a test folder's own helpers, a library's private classes). Without a .cpp file the library is
# header-only (INTERFACE); OBJECT gives an object library (objects that every linking program
# takes whole). LINKS are the libraries below it and public, since its headers use their types;
# PRIVATE_LINKS serve its sources alone. QT libraries use moc and rcc and are left out of the
# Qt-free (sanitizer, fuzz) builds. Every library is position-independent
# (CMAKE_POSITION_INDEPENDENT_CODE), so run-time-loaded libraries link it.
function(ondrix_add_static_library target)
    cmake_parse_arguments(ARG "QT;OBJECT" "AS;HEADER_BASE" "SOURCES;INTERNAL_HEADERS;LINKS;PRIVATE_LINKS" ${ARGN})
    if(ARG_QT AND NOT ONDRIX_WITH_QT)
        ondrix_list_unbuilt_target(${target} SOURCES ${ARG_SOURCES} ${ARG_INTERNAL_HEADERS}
            LINKS ${ARG_LINKS} ${ARG_PRIVATE_LINKS})
        return()
    endif()
    set(compiled ${ARG_SOURCES})
    list(FILTER compiled EXCLUDE REGEX "\\.h$")
    set(headers ${ARG_SOURCES})
    list(FILTER headers INCLUDE REGEX "\\.h$")
    if(headers AND NOT ARG_AS)
        message(FATAL_ERROR "ondrix_add_static_library(${target}): public headers need AS <include prefix>")
    endif()
    if(ARG_OBJECT)
        add_library(${target} OBJECT ${ARG_SOURCES} ${ARG_INTERNAL_HEADERS})
    elseif(compiled)
        add_library(${target} STATIC ${ARG_SOURCES} ${ARG_INTERNAL_HEADERS})
    else()
        if(ARG_PRIVATE_LINKS)
            message(FATAL_ERROR "ondrix_add_static_library(${target}): a header-only library has no private links")
        endif()
        add_library(${target} INTERFACE)
    endif()
    ondrix_note_declared(${target})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_link_libraries(${target} INTERFACE ${ARG_LINKS})
    else()
        if(ARG_QT)
            set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
        endif()
        target_link_libraries(${target} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
    endif()
    if(headers)
        ondrix_expose_headers(${target} AS ${ARG_AS} HEADER_BASE "${ARG_HEADER_BASE}" HEADERS ${headers})
    endif()
    # The files the target owns, header-only ones included, for the target list (include check).
    set(owned "")
    foreach(file ${ARG_SOURCES} ${ARG_INTERNAL_HEADERS})
        get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND owned ${file})
    endforeach()
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY ONDRIX_FILES_${target} ${owned})
endfunction()

# ondrix_write_target_list(<file>)
# Writes every target of the build, one line each, for scripts/check-includes.sh:
#   <target>|<type>|<source folder>|<files>|<links>|<interface links>|<include folders>|<interface include folders>|<order>
# (lists separated by ";"; files are absolute paths, links and folders as the target states them,
# generator expressions kept; order is the target's place among those the helpers declared, -1
# for the others). Targets this build leaves out follow with type UNBUILT, their files
# and links (ondrix_list_unbuilt_target). Called once, at the end of the top-level CMakeLists.txt.
function(ondrix_write_target_list file)
    set(lines "")
    get_property(declared DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY ONDRIX_DECLARED)
    set(folders ${PROJECT_SOURCE_DIR})
    while(folders)
        list(POP_FRONT folders folder)
        get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${children})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target ${targets})
            get_target_property(type ${target} TYPE)
            get_target_property(source_dir ${target} SOURCE_DIR)
            get_property(files DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY ONDRIX_FILES_${target})
            set(properties INTERFACE_SOURCES INTERFACE_LINK_LIBRARIES)
            if(NOT type STREQUAL "INTERFACE_LIBRARY")
                list(APPEND properties SOURCES)
            endif()
            foreach(property ${properties})
                get_target_property(value ${target} ${property})
                if(value AND property MATCHES "SOURCES$")
                    foreach(source ${value})
                        if(NOT source MATCHES "^[$]<")
                            get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
                        endif()
                        list(APPEND files ${source})
                    endforeach()
                endif()
            endforeach()
            list(REMOVE_DUPLICATES files)
            set(links "")
            if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
                get_target_property(links ${target} LINK_LIBRARIES)
            endif()
            get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
            set(includes "")
            if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
                get_target_property(includes ${target} INCLUDE_DIRECTORIES)
            endif()
            get_target_property(interface_includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
            foreach(list_name links interface_links includes interface_includes)
                if(NOT ${list_name})
                    set(${list_name} "")
                endif()
            endforeach()
            list(FIND declared ${target} order)
            string(APPEND lines
                "${target}|${type}|${source_dir}|${files}|${links}|${interface_links}|${includes}|${interface_includes}|${order}\n")
        endforeach()
    endwhile()
    get_property(unbuilt DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY ONDRIX_UNBUILT_TARGETS)
    foreach(target ${unbuilt})
        get_property(files DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY ONDRIX_FILES_${target})
        get_property(links DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY ONDRIX_LINKS_${target})
        get_property(folder DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY ONDRIX_FOLDER_${target})
        list(FIND declared ${target} order)
        string(APPEND lines "${target}|UNBUILT|${folder}|${files}|${links}|||${order}\n")
    endforeach()
    file(WRITE ${file} "${lines}")
endfunction()
