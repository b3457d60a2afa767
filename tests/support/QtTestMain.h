#pragma once

// The one main of every Qt test program (ondrix_add_qt_gtest, ondrix_add_window_test). It keeps
// the tests away from the user's folders (TemporaryUserFolders for the whole run), draws
// offscreen unless a platform is named, makes the application object and runs the tests. A test
// program changes what it does with one QtTestSetup at namespace scope.

#include <QCoreApplication>

#include <functional>
#include <memory>

namespace TestSupport {

// argv[1] of a test program run again as a child process by its own tests.
inline constexpr const char* kChildFlag = "--test-child";

using ApplicationFactory = std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)>;
using ChildEntry = int (*)(int argc, char** argv);

// A QGuiApplication: what models, QML and the clipboard need. The default.
ApplicationFactory guiApplication();
// No application object: for tests that run the program's own start-up, which makes its own.
ApplicationFactory noApplication();

struct QtTestSetup {
    // application: made before the tests run and kept until they end. child: the entry of a
    // run with kChildFlag, inside the same application object (none: such a run fails).
    explicit QtTestSetup(ApplicationFactory application, ChildEntry child = nullptr);
};

} // namespace TestSupport
