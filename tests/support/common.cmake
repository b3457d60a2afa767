# What every test folder may use, included as "support/<File>.h". Qt-free: temporary data and
# user folders, a store in memory behind IStorage, run-time-loaded libraries opened by path,
# record bytes written as hex text, and the text that a call throws.

# The bound of a test's wait for a state, the wait itself and the log capture every log source
# fills, headers alone; every GoogleTest suite links them.
ondrix_add_static_library(OndrixTestBasics AS support SOURCES Eventually.h HangGuard.h LogCapture.h)

ondrix_add_static_library(OndrixTestSupport AS support
    SOURCES
        FakeStorage.cpp
        FakeStorage.h
        LibraryModule.h
        RecordTestUtils.h
        TemporaryDataFolder.cpp
        TemporaryDataFolder.h
        ThrownText.h
    LINKS OndrixContract OndrixTestBasics ${CMAKE_DL_LIBS})

if(NOT ONDRIX_WITH_QT)
    return()
endif()

# Waits that process Qt's events, Qt's messages as a log capture, the X pointer and keyboard
# through xdotool, and a message bus of a test's own.
ondrix_add_static_library(OndrixQtTestSupport AS support
    SOURCES QtEventually.h QtLogCapture.cpp QtLogCapture.h PrivateBus.cpp PrivateBus.h Xdotool.cpp Xdotool.h
    LINKS OndrixTestSupport Qt5::Core Qt5::DBus Qt5::Test)

# The ways a window can go, for drawing tests that show another window after it, and the
# screenshots of the window tests, taken when asked for.
ondrix_add_static_library(OndrixQuickTestSupport AS support QT
    SOURCES Screenshots.cpp Screenshots.h WindowEnds.cpp WindowEnds.h
    LINKS Qt5::Quick
    PRIVATE_LINKS Qt5::Test)

# The one main of the Qt test programs; ondrix_add_qt_gtest and ondrix_add_window_test link it
# instead of GoogleTest's.
find_package(GTest REQUIRED)
ondrix_add_static_library(OndrixQtTestMain AS support OBJECT
    SOURCES QtTestMain.cpp QtTestMain.h
    LINKS OndrixTestSupport Qt5::Gui GTest::gtest)
