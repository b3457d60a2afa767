# Helpers shared by every folder's CMakeLists.txt.
include(GoogleTest)

# ondrix_add_gtest(<name> SOURCES ... [LIBS ...] [QT] [TSAN])
# A GoogleTest executable under CTest; each test case is its own CTest test. TSAN marks a
# Qt-free suite of threaded code: the ThreadSanitizer build builds and runs only those (it
# lists them in tsan-tests.txt).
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
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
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
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest Threads::Threads)
    foreach(loop basic threaded)
        add_test(NAME ${name}.${loop}
            COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/RunOnXvfb.sh ${loop} ${CMAKE_CURRENT_BINARY_DIR}/${name}-${loop}
                $<TARGET_FILE:${name}>)
        set_tests_properties(${name}.${loop} PROPERTIES LABELS "qt;xvfb" TIMEOUT 300)
    endforeach()
endfunction()
