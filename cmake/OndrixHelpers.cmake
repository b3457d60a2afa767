# Helpers shared by every folder's CMakeLists.txt.
include(GoogleTest)

# ondrix_add_gtest(<name> SOURCES ... [LIBS ...] [QT] [TSAN])
# A GoogleTest executable under CTest; each test case is its own CTest test. QT suites run under
# the one Qt test main of tests/support (QtTestMain.h says how a suite changes what it makes).
# TSAN marks a Qt-free suite of threaded code: the ThreadSanitizer build builds and runs only
# those (it lists them in tsan-tests.txt). Every suite reaches "support/HangGuard.h".
function(ondrix_add_gtest name)
    cmake_parse_arguments(ARG "QT;TSAN" "" "SOURCES;LIBS" ${ARGN})
    if(ARG_QT AND NOT ONDRIX_WITH_QT)
        return()
    endif()
    if(ARG_TSAN)
        set_property(GLOBAL APPEND PROPERTY ONDRIX_TSAN_TESTS ${name})
    endif()
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} OndrixTestHangGuard GTest::gtest GTest::gmock Threads::Threads)
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE OndrixQtTestMain)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    # One label per case: discovery cannot carry a list-valued property. The sanitizer build
    # runs the "qtfree" ones.
    if(ARG_QT)
        set(labels qt)
    else()
        set(labels qtfree)
    endif()
    # Qt tests draw offscreen with the software backend, both when CTest lists the cases and
    # when it runs them; discovery would drop a multi-value ENVIRONMENT property.
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
        env QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}."
        PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()

# ondrix_add_benchmark(<name> SOURCES ... [LIBS ...])
function(ondrix_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT ONDRIX_BENCH OR ONDRIX_SANITIZE OR ONDRIX_FUZZ)
        return()
    endif()
    find_package(benchmark REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
    # Helpers every benchmark may use (BenchRepetitions.h).
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
endfunction()

# ondrix_add_fuzzer(<name> SOURCES ... [LIBS ...] [CORPUS dir])
# libFuzzer target, built only in the clang fuzz build; CI runs each for a bounded time.
function(ondrix_add_fuzzer name)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    if(NOT ONDRIX_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY ONDRIX_FUZZERS "${name}|${ARG_CORPUS}")
endfunction()

# ondrix_add_library_module(<name> SOURCES ... [LIBS ...] EXPORTS sym...)
# A run-time-loaded shared library: only the listed C entry points are exported (a version
# script also hides template instantiations that system headers would give default visibility).
function(ondrix_add_library_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;EXPORTS" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "lib")
    target_link_libraries(${name} PRIVATE OndrixContract ${ARG_LIBS})
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
    string(REPLACE ";" "; " symbols "${ARG_EXPORTS}")
    file(WRITE ${script} "{\n  global: ${symbols};\n  local: *;\n};\n")
    target_link_options(${name} PRIVATE -Wl,--version-script=${script} -Wl,--exclude-libs,ALL)
    # clang's sanitizer runtime comes with the executable, so a fuzz build cannot demand it here.
    if(NOT ONDRIX_FUZZ)
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, in name order, so a new
# part joins the build without editing its parent.
function(ondrix_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# ondrix_add_gl_test(<name> SOURCES ... [LIBS ...])
# A GoogleTest program that draws with OpenGL, run in a real X window (Xvfb, software OpenGL)
# once per Qt Quick render loop: "basic" paints on the GUI thread, "threaded" on a render thread.
# Screenshots go to <build folder>/<name>-<loop>.
function(ondrix_add_gl_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT ONDRIX_WITH_QT)
        return()
    endif()
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    # The one Qt test main of tests/support.
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} OndrixQtTestMain GTest::gtest Threads::Threads)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    foreach(loop basic threaded)
        add_test(NAME ${name}.${loop}
            COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/RunOnXvfb.sh ${loop} ${CMAKE_CURRENT_BINARY_DIR}/${name}-${loop}
                $<TARGET_FILE:${name}>)
        set_tests_properties(${name}.${loop} PROPERTIES LABELS "qt;xvfb" TIMEOUT 300)
    endforeach()
endfunction()

# ondrix_expose_headers(<target> AS <prefix> HEADERS <header>...)
# Gives <target> an include root of its own in the build tree that holds only the listed headers,
# as links under <prefix>/ (for example "records/Base64.h"). Whoever links the target reaches
# these headers and nothing else of the source tree, so the link lists, not good will, decide
# what a part can include.
function(ondrix_expose_headers target)
    cmake_parse_arguments(ARG "" "AS" "HEADERS" ${ARGN})
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    # Rebuilt at every configure, so a header dropped from the list is gone from the root.
    file(REMOVE_RECURSE ${root})
    foreach(header ${ARG_HEADERS})
        get_filename_component(source ${header} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${source})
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

# ondrix_add_program_part(<target> AS <include prefix> [QT] SOURCES ... [LINKS ...])
# One part of the program (a folder of service/, or a Qt-free core inside one): a static library
# whose headers are included as "<prefix>/<File>.h" by itself and by whatever links it, and
# nothing else. LINKS are the parts and libraries below it; they are public, since its headers
# use their types. QT parts use moc and are left out of the Qt-free (sanitizer, fuzz) builds.
function(ondrix_add_program_part target)
    cmake_parse_arguments(ARG "QT" "AS" "SOURCES;LINKS" ${ARGN})
    if(ARG_QT AND NOT ONDRIX_WITH_QT)
        return()
    endif()
    add_library(${target} STATIC ${ARG_SOURCES})
    if(ARG_QT)
        set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
    endif()
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
    set(headers ${ARG_SOURCES})
    list(FILTER headers INCLUDE REGEX "\\.h$")
    ondrix_expose_headers(${target} AS ${ARG_AS} HEADERS ${headers})
endfunction()
