# The program's start-up with its main window, driven from Qt tests ("support/ProgramWindow.h").
if(NOT ONDRIX_WITH_QT)
    return()
endif()

find_package(GTest REQUIRED)
add_library(OndrixProgramWindowTestSupport STATIC ProgramWindow.cpp ProgramWindow.h)
target_link_libraries(OndrixProgramWindowTestSupport PUBLIC OndrixServiceRoot OndrixQtTestSupport Qt5::Test
    GTest::gtest)
ondrix_expose_headers(OndrixProgramWindowTestSupport AS support HEADERS ProgramWindow.h)
# The child flag of the one Qt test main, which every program test links.
target_include_directories(OndrixProgramWindowTestSupport PRIVATE
    $<TARGET_PROPERTY:OndrixQtTestMain,INTERFACE_INCLUDE_DIRECTORIES>)
