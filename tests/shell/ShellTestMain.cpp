// The shell tests run inside the program's own application object, as the classes under test
// expect; the same program serves as the second process of the multi-process tests.
#include "ShellTestSupport.h"

#include "shell/UrlRecievingApplication.h"

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
    // Test discovery runs this program without the test environment; it never needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc > 1 && std::strcmp(argv[1], ShellTest::ChildFlag) == 0) {
        UrlRecievingApplication app(argc, argv);
        return ShellTest::childMain(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    UrlRecievingApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
