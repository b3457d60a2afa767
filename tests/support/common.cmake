# What every test folder may use, included as "support/<File>.h". Qt-free: temporary data and
# user folders, a store in memory behind IStorage, run-time-loaded libraries opened by path,
# record bytes written as hex text, and the failure text of a call that throws.

# The bound of a test's wait for a state, a header alone; every GoogleTest suite links it.
add_library(OndrixTestHangGuard INTERFACE)
ondrix_expose_headers(OndrixTestHangGuard AS support HEADERS HangGuard.h)

add_library(OndrixTestSupport STATIC
    FailureText.h
    FakeStorage.cpp
    FakeStorage.h
    LibraryModule.h
    RecordTestUtils.h
    TemporaryDataFolder.cpp
    TemporaryDataFolder.h)
target_link_libraries(OndrixTestSupport PUBLIC OndrixContract OndrixTestHangGuard ${CMAKE_DL_LIBS})
ondrix_expose_headers(OndrixTestSupport AS support
    HEADERS FailureText.h FakeStorage.h LibraryModule.h RecordTestUtils.h TemporaryDataFolder.h)

if(NOT ONDRIX_WITH_QT)
    return()
endif()

# The debug-stream capture of the Qt tests, the X pointer and keyboard through xdotool, and a
# message bus of a test's own.
add_library(OndrixQtTestSupport STATIC LogCapture.cpp LogCapture.h PrivateBus.cpp PrivateBus.h Xdotool.cpp
    Xdotool.h)
target_link_libraries(OndrixQtTestSupport PUBLIC OndrixTestSupport Qt5::Core Qt5::DBus)
ondrix_expose_headers(OndrixQtTestSupport AS support HEADERS LogCapture.h PrivateBus.h Xdotool.h)

# The ways a window can go, for drawing tests that show another window after it.
add_library(OndrixQuickTestSupport STATIC WindowEnds.cpp WindowEnds.h)
target_link_libraries(OndrixQuickTestSupport PUBLIC Qt5::Quick PRIVATE Qt5::Test)
ondrix_expose_headers(OndrixQuickTestSupport AS support HEADERS WindowEnds.h)

# The one main of the Qt test programs; ondrix_add_gtest(... QT) links it instead of GoogleTest's.
find_package(GTest REQUIRED)
add_library(OndrixQtTestMain OBJECT QtTestMain.cpp QtTestMain.h)
target_link_libraries(OndrixQtTestMain PUBLIC OndrixTestSupport Qt5::Gui GTest::gtest)
ondrix_expose_headers(OndrixQtTestMain AS support HEADERS QtTestMain.h)
