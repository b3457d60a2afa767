// The real libraries bound as the program binds them: their log lines land in the program's
// categories, one library of each kind that logs on request.

#include "shell/LibraryBindings.h"
#include "shell/LibraryLoader.h"

#include <Ondrix/DeviceNetwork/ILibrary.h>
#include <Ondrix/UpdateClient/IConstStringArray.h>
#include <Ondrix/UpdateClient/ILibrary.h>
#include <Ondrix/UpdateClient/IUpdateServer.h>

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Ondrix;
using namespace Ondrix::InterfaceContract;

namespace {

// What reached Qt's message handler: "<category>|<type>|<text>".
std::vector<std::string>& handledMessages() {
    static std::vector<std::string> messages;
    return messages;
}

class BoundLibraries : public ::testing::Test {
protected:
    // The library folder is set before old bindings are dropped, so the first request in a test
    // loads the real libraries from it. The handler comes last and starts with an empty list.
    void SetUp() override {
        OndrixService::setLibraryFolder(QStringLiteral(ONDRIX_LIBRARY_DIR));
        OndrixService::releaseLibraryBindings();
        handledMessages().clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                handledMessages().push_back(std::string(context.category) + "|" + std::to_string(type) + "|" +
                                            text.toStdString());
            });
    }
    // The handler is restored before the bindings go, so lines written while the libraries shut
    // down are not recorded.
    void TearDown() override {
        qInstallMessageHandler(m_previous);
        OndrixService::releaseLibraryBindings();
        OndrixService::setLibraryFolder(QString());
    }

    // Counts exact matches, so a library may write other lines as well without failing the test.
    static std::size_t countOf(const std::string& line) {
        std::size_t count = 0;
        for (const std::string& message : handledMessages())
            count += message == line ? 1 : 0;
        return count;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

TEST_F(BoundLibraries, TheirLinesLandInTheirCategories) {
    struct Case {
        const char* library;
        std::function<void()> provoke;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"device network",
         [] {
             auto& library = OndrixService::deviceNetworkLibrary();
             ASSERT_TRUE(library);
             // Off until now: the first change is silent, the next is written at info.
             EXPECT_EQ(library->setLogLevel(2), 0);
             // The line that announces Off is itself written at info. It gets through because the
             // level set by the call before still applies, which is why the case needs both calls.
             EXPECT_EQ(library->setLogLevel(6), 0);
         },
         "ondrix.devicenetwork|" + std::to_string(QtInfoMsg) + "|Mdn change log level to Off"},
        {"update client",
         [] {
             auto& library = OndrixService::updateClientLibrary();
             ASSERT_TRUE(library);
             InterfacePtr<UpdateClient::IUpdateServer> server;
             // Creating the server with an empty URL succeeds. The error appears with the first
             // request, so the case goes on to ask for a version list and expects that to fail.
             ASSERT_EQ(library->getUpdateServer(toArrayIn(std::string()), server.put()), 0);
             const std::string field = "x";
             InterfacePtr<UpdateClient::IConstStringArray> versions;
             EXPECT_NE(server->getDeviceImageVersionList(toArrayIn(field), toArrayIn(field), toArrayIn(field),
                                                         toArrayIn(field), versions.put()),
                       0);
         },
         "ondrix.update|" + std::to_string(QtWarningMsg) +
             "|Update Server error: empty URL in Ondrix::UpdateClient::Connection::Connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        handledMessages().clear();
        // An ASSERT that fails inside the lambda leaves the lambda alone, so the count below is
        // still checked for that case.
        c.provoke();
        // Exactly one: a line forwarded twice is as wrong as a lost one.
        EXPECT_EQ(countOf(c.expected), 1u);
    }
}

} // namespace
