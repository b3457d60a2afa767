# Helpers of the scene engine's tests, which the environment editor's tests share: scenes from
# QML snippets, an observer that records what it hears, a log of signals in emission order, and
# tolerant comparisons. Included as "support/EngineTestSupport.h".
if(NOT ONDRIX_WITH_QT)
    return()
endif()

find_package(GTest REQUIRED)
ondrix_add_static_library(OndrixEngineTestSupport AS support QT
    SOURCES EngineTestSupport.cpp EngineTestSupport.h
    LINKS OndrixEngine OndrixQtTestSupport Qt5::Qml GTest::gtest)
