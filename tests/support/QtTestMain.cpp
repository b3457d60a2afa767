#include "support/QtTestMain.h"

#include "support/TemporaryDataFolder.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace TestSupport {

namespace {

struct Setup {
    ApplicationFactory application = guiApplication();
    ChildEntry child = nullptr;
};

Setup& setup() {
    static Setup value;
    return value;
}

} // namespace

ApplicationFactory guiApplication() {
    return [](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
        return std::make_unique<QGuiApplication>(argc, argv);
    };
}

ApplicationFactory noApplication() {
    return [](int&, char**) -> std::unique_ptr<QCoreApplication> { return nullptr; };
}

QtTestSetup::QtTestSetup(ApplicationFactory application, ChildEntry child) {
    setup().application = std::move(application);
    setup().child = child;
}

} // namespace TestSupport

int main(int argc, char** argv) {
    using namespace TestSupport;
    // Test discovery runs this program without the test environment; it never needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0) {
        // A child shares its parent's folders: the parent's tests talk to it through them.
        if (setup().child == nullptr) {
            std::fprintf(stderr, "this test program has no child runs\n");
            return 2;
        }
        const auto application = setup().application(argc, argv);
        return setup().child(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Declared before the application object, so that it goes after it.
    const TemporaryUserFolders folders;
    const auto application = setup().application(argc, argv);
    return RUN_ALL_TESTS();
}
