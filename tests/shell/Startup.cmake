# Tests of start-up, library binding, QML registration and the main window (included by this
# folder's CMakeLists.txt).
add_subdirectory(fixtures)

ondrix_add_gtest(ShellStartupTest QT
    SOURCES PackageVersionTest.cpp StartupTest.cpp
    LIBS OndrixServiceRoot)

ondrix_add_gtest(ShellLibraryBindingTest QT
    SOURCES LibraryBindingTest.cpp
    LIBS OndrixShell)
target_compile_definitions(ShellLibraryBindingTest PRIVATE
    SHELL_FIXTURE_DIR="${CMAKE_BINARY_DIR}/tests/shell/fixtures")
target_include_directories(ShellLibraryBindingTest PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(ShellLibraryBindingTest ShellFixtureLibrary ShellFixtureWrongRoot ShellFixtureNoExport)

ondrix_add_gtest(ShellQmlRegistrationTest QT
    SOURCES QmlRegistrationTest.cpp
    LIBS OndrixServiceRoot)

ondrix_add_gtest(ShellMainWindowTest QT
    SOURCES MainWindowTest.cpp
    LIBS OndrixProgramWindowTestSupport)
# The same window once more on a real X window (Xvfb, software OpenGL).
add_test(NAME ShellMainWindowOnXvfb
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:ShellMainWindowTest>)
set_tests_properties(ShellMainWindowOnXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_XCB_GL_INTEGRATION=xcb_glx;LIBGL_ALWAYS_SOFTWARE=1"
    LABELS xvfb
    TIMEOUT 300)

# Starts of the program at the same moment: one runs, the others hand over and end.
if(TARGET OndrixService)
    add_test(NAME ShellSimultaneousStarts
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/SimultaneousStarts.sh $<TARGET_FILE:OndrixService>)
    set_tests_properties(ShellSimultaneousStarts PROPERTIES LABELS "qt" TIMEOUT 120)
endif()
