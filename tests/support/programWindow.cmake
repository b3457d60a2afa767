# The program's start-up with its main window, driven from Qt tests ("support/ProgramWindow.h").
# It starts the test program again as a child, through the one Qt test main's child flag; every
# program test links that main itself.
if(NOT ONDRIX_WITH_QT)
    return()
endif()

find_package(GTest REQUIRED)
ondrix_add_static_library(OndrixProgramWindowTestSupport AS support
    SOURCES ProgramWindow.cpp ProgramWindow.h
    LINKS OndrixServiceRoot OndrixQtTestSupport OndrixQuickTestSupport Qt5::Test GTest::gtest
    PRIVATE_LINKS OndrixQtTestMain)
