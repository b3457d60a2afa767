// OndrixUpdateClient as the program uses it: loaded by path, entered through getLibraryInterface,
// called through the contract against the fake update server.
#include "support/FakeUpdateServer.h"
#include "support/LibraryModule.h"
#include "usb/Simulator/SimulatedFirmware.h"

#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/UpdateClient/ILibrary.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Ondrix::InterfaceContract;
using namespace Ondrix::UpdateClient;
using Ondrix::TestSupport::FakeUpdateServer;
using Ondrix::TestSupport::FakeUpdateServerConfig;
using Ondrix::TestSupport::ReplyShape;

namespace {

ArrayIn<char> in(const std::string& text) {
    return toArrayIn(text);
}

// The code of a call and, when it failed, the library's text for it.
struct Result {
    int32_t code;
    std::string text;
};

// The call being judged is written as the second argument, so it has finished before this body
// asks the object for its error text. A failing code makes checkResult throw, and the exception's
// message becomes the text; a code that does not throw gives an empty text.
template <class T> Result outcome(const InterfacePtr<T>& object, int32_t code) {
    try {
        checkResult(object, code);
    } catch (const Exception& error) {
        return {code, error.message()};
    }
    return {code, ""};
}

// Gives each test the loaded library, a running fake server and an update server object that
// points at it. Members are destroyed in reverse order, so updateServer is released before
// library, and the fake server goes last.
class UpdateClientLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        library = Ondrix::TestSupport::loadLibraryInterface<ILibrary>(ONDRIX_UPDATE_CLIENT_LIBRARY);
        // A failed ASSERT ends SetUp and gtest then skips the test body, so the tests use library
        // without checking it again.
        ASSERT_TRUE(library) << dlerror();
        server.start();
        updateServer = serverAt(server.url());
    }

    // EXPECT is used because the ASSERT macros return without a value and fit only void functions,
    // so a failed call is reported and the function still returns its pointer. Making the object
    // sends no request; even an empty address is accepted here.
    InterfacePtr<IUpdateServer> serverAt(const std::string& url) {
        InterfacePtr<IUpdateServer> made;
        EXPECT_EQ(library->getUpdateServer(in(url), made.put()), S_OK_RESULT);
        return made;
    }

    InterfacePtr<IDeviceImageBuildSession> beginBuild(const std::string& version = "7.5.0") {
        InterfacePtr<IDeviceImageBuildSession> session;
        EXPECT_EQ(updateServer->beginDeviceImageBuild(in("OndrixTracker"), in("2.1"), in("OndrixTrackerFw"),
                                                      in(version), in("S"), session.put()),
                  S_OK_RESULT);
        return session;
    }

    FakeUpdateServer server;
    InterfacePtr<ILibrary> library;
    InterfacePtr<IUpdateServer> updateServer;
};

} // namespace

TEST_F(UpdateClientLibraryTest, ListBuildFollowAndDownload) {
    InterfacePtr<IConstStringArray> versions;
    ASSERT_EQ(updateServer->getDeviceImageVersionList(in("OndrixTracker"), in("2.1"), in("OndrixTrackerFw"),
                                                      in("S"), versions.put()),
              S_OK_RESULT);
    uint32_t count = 0;
    ASSERT_EQ(versions->size(&count), S_OK_RESULT);
    ASSERT_EQ(count, 2u);
    std::string item;
    EXPECT_EQ(versions->get(1, stringOut(item)), S_OK_RESULT);
    EXPECT_EQ(item, "7.5.0");

    auto session = beginBuild();
    ASSERT_TRUE(session);
    std::vector<float> progress;
    std::vector<std::string> descriptions;
    DeviceImageBuildStatus status{DeviceImageBuildResult::InProgress, 0.0f};
    // Four polls are expected, at 0.25, 0.5, 0.75 and 1.0. The limit of 10 makes a build that
    // never finishes fail the checks below instead of hanging the test.
    for (int poll = 0; poll < 10 && status.result == DeviceImageBuildResult::InProgress; ++poll) {
        std::string description;
        ASSERT_EQ(session->getStatus(stringOut(description), &status), S_OK_RESULT);
        progress.push_back(status.progress);
        descriptions.push_back(description);
    }
    EXPECT_EQ(status.result, DeviceImageBuildResult::Succeeded);
    EXPECT_EQ(progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(descriptions.front(), "Building 7.5.0");
    EXPECT_EQ(descriptions.back(), "Image ready");

    std::vector<uint8_t> image;
    ASSERT_EQ(session->getDeviceImage(vectorOut(image)), S_OK_RESULT);
    EXPECT_EQ(image, server.imageFor("7.5.0"));
    // The image's firmware (its first inner record) is one the simulated device takes, of the
    // version that was built.
    ASSERT_GT(image.size(), 16u);
    // The firmware record is checked from byte 16 on. The size test above keeps the subtraction
    // from wrapping: an image of 10 bytes would otherwise give a huge length.
    const auto firmware = OndrixUsbLibrary::Simulator::checkFirmware(image.data() + 16, image.size() - 16);
    EXPECT_EQ(firmware.check, OndrixUsbLibrary::Simulator::FirmwareCheck::Good);
    EXPECT_EQ(firmware.version, "7.5.0");
    // The image may be fetched again; each call is a request of its own.
    std::vector<uint8_t> again;
    ASSERT_EQ(session->getDeviceImage(vectorOut(again)), S_OK_RESULT);
    EXPECT_EQ(again, image);
}

TEST_F(UpdateClientLibraryTest, AFailedBuildAndItsImage) {
    FakeUpdateServerConfig config = FakeUpdateServerConfig::defaults();
    config.buildsFail = true;
    // With no polls to wait for, the first getStatus already reports the end of the build.
    config.buildPolls = 0;
    server.setConfig(config);
    auto session = beginBuild();
    DeviceImageBuildStatus status{};
    std::string description;
    ASSERT_EQ(session->getStatus(stringOut(description), &status), S_OK_RESULT);
    EXPECT_EQ(status.result, DeviceImageBuildResult::Failed);
    EXPECT_EQ(description, "Build failed");
    // The bytes 1, 2, 3 are there to be found again: a failed download must not clear or fill the
    // caller's vector.
    std::vector<uint8_t> image{1, 2, 3};
    const Result failed = outcome(session, session->getDeviceImage(vectorOut(image)));
    EXPECT_EQ(failed.code, E_FAIL_RESULT);
    EXPECT_EQ(failed.text,
              "UpdateClient:\n\tmessage: Update Server error: status_msg: Build failed\n\tfunction: "
              "Ondrix::UpdateClient::Connection::isOperationSuccessful");
    EXPECT_EQ(image, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(UpdateClientLibraryTest, AFailingStatusLeavesTheOutputsAsTheyWere) {
    auto session = beginBuild();
    // Four ways to spoil a reply: a status message other than success, a body that is not whole
    // JSON, well-formed JSON with a result the client does not accept, and a reply changed through
    // cutEnd.
    const std::vector<ReplyShape> failing = [] {
        ReplyShape message;
        message.statusMessage = "overloaded";
        ReplyShape notJson;
        notJson.body = "{";
        ReplyShape unknown;
        unknown.body = R"({"result":"Paused","progress":0.5,"description":"x"})";
        ReplyShape cut;
        cut.cutEnd = 3;
        return std::vector<ReplyShape>{message, notJson, unknown, cut};
    }();
    for (const ReplyShape& shape : failing) {
        server.setReplyShape(shape);
        // The starting values differ from what the replies carry. The Paused reply has progress
        // 0.5 and description x, so a client that stored fields before judging the result would
        // show 0.5 here instead of 0.75.
        DeviceImageBuildStatus status{DeviceImageBuildResult::Succeeded, 0.75f};
        std::string description = "as it was";
        const Result failed = outcome(session, session->getStatus(stringOut(description), &status));
        EXPECT_EQ(failed.code, E_FAIL_RESULT) << failed.text;
        EXPECT_FALSE(failed.text.empty());
        EXPECT_EQ(status.result, DeviceImageBuildResult::Succeeded);
        EXPECT_EQ(status.progress, 0.75f);
        EXPECT_EQ(description, "as it was");
    }
    // Back to normal replies, so that only the null pointer can explain the next failure, and the
    // last call shows that the session still works after the failed ones.
    server.setReplyShape(ReplyShape());
    std::string description;
    DeviceImageBuildStatus status{};
    EXPECT_EQ(outcome(session, session->getStatus(stringOut(description), nullptr)).code, E_POINTER_RESULT);
    EXPECT_EQ(session->getStatus(stringOut(description), &status), S_OK_RESULT);
}

TEST_F(UpdateClientLibraryTest, ListItemsOutOfRange) {
    InterfacePtr<IConstStringArray> versions;
    ASSERT_EQ(
        updateServer->getDeviceImageVersionList(in("unknown"), in("1"), in("x"), in("S"), versions.put()),
        S_OK_RESULT);
    // Starts at 7 so that the expected 0 must have been written by the call.
    uint32_t count = 7;
    EXPECT_EQ(versions->size(&count), S_OK_RESULT);
    EXPECT_EQ(count, 0u);
    std::string item = "kept";
    // The list is empty, so index 0 is already out of range. 0xFFFFFFFF would slip through a check
    // written as index + 1 <= size, because the sum wraps to 0.
    for (uint32_t index : {0u, 1u, 0xFFFFFFFFu}) {
        const Result failed = outcome(versions, versions->get(index, stringOut(item)));
        EXPECT_EQ(failed.code, E_FAIL_RESULT);
        EXPECT_EQ(failed.text, "invalid vector<T> subscript");
    }
    EXPECT_EQ(item, "kept");

    ASSERT_EQ(updateServer->getDeviceImageVersionList(in("OndrixTracker"), in("2.1"), in("OndrixTrackerFw"),
                                                      in("S"), versions.put()),
              S_OK_RESULT);
    // Index 1 is the last of the two entries and 2 the first one past them. This call overwrites
    // item, so it has to come after the check that item was kept.
    EXPECT_EQ(versions->get(1, stringOut(item)), S_OK_RESULT);
    EXPECT_EQ(outcome(versions, versions->get(2, stringOut(item))).text, "invalid vector<T> subscript");
}

TEST_F(UpdateClientLibraryTest, TwoSessionsPollTheirOwnIds) {
    auto first = beginBuild("7.4.2");
    auto second = beginBuild("7.5.0");
    // The server object may go; each session keeps its own copy of the address.
    updateServer.reset();
    DeviceImageBuildStatus a{}, b{};
    std::string text;
    // Two polls of the first session and one of the second give 0.5 and 0.25, so progress shared
    // between sessions or a mixed-up identifier would show.
    ASSERT_EQ(first->getStatus(stringOut(text), &a), S_OK_RESULT);
    ASSERT_EQ(first->getStatus(stringOut(text), &a), S_OK_RESULT);
    ASSERT_EQ(second->getStatus(stringOut(text), &b), S_OK_RESULT);
    EXPECT_EQ(a.progress, 0.5f);
    EXPECT_EQ(b.progress, 0.25f);
    EXPECT_EQ(text, "Building 7.5.0");

    const auto requests = server.requests();
    // Requests 0 and 1 began the builds, 2 and 3 are the polls of the first session and 4 is the
    // poll of the second. The count is asserted because the lines below index into the list.
    ASSERT_EQ(requests.size(), 5u);
    const std::string firstId = requests[2].form.at("buildSessionIdentifier");
    const std::string secondId = requests[4].form.at("buildSessionIdentifier");
    EXPECT_EQ(firstId.size(), 36u);
    EXPECT_NE(firstId, secondId);
    EXPECT_EQ(requests[3].form.at("buildSessionIdentifier"), firstId);
}

TEST_F(UpdateClientLibraryTest, AnEmptyAddressFailsAtTheFirstRequest) {
    auto empty = serverAt("");
    ASSERT_TRUE(empty);
    InterfacePtr<IConstStringArray> versions;
    const Result failed =
        outcome(empty, empty->getDeviceImageVersionList(in("a"), in("b"), in("c"), in("d"), versions.put()));
    EXPECT_EQ(failed.code, E_FAIL_RESULT);
    EXPECT_EQ(failed.text, "UpdateClient:\n\tmessage: Update Server error: empty URL\n\tfunction: "
                           "Ondrix::UpdateClient::Connection::Connection");
    EXPECT_FALSE(versions);
}

TEST_F(UpdateClientLibraryTest, ObjectsAnswerTheirOwnInterfacesOnly) {
    auto session = beginBuild();
    void* found = nullptr;
    EXPECT_EQ(session->queryInterface(&IUpdateServer::iid, &found), E_NOINTERFACE_RESULT);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(updateServer->queryInterface(&IExceptionData::iid, &found), S_OK_RESULT);
    EXPECT_NE(found, nullptr);
    EXPECT_TRUE(session.queryInterface<IInterface>());
    EXPECT_FALSE(library.queryInterface<IUpdateServer>());

    EXPECT_EQ(library->getUpdateServer(in("x"), nullptr), E_POINTER_RESULT);
    EXPECT_EQ(updateServer->beginDeviceImageBuild(in("OndrixTracker"), in("2.1"), in("OndrixTrackerFw"),
                                                  in("7.5.0"), in("S"), nullptr),
              E_POINTER_RESULT);
    // A failed request creates nothing and leaves the out pointer alone.
    ReplyShape refused;
    refused.status = 404;
    server.setReplyShape(refused);
    // held is a plain copy of the pointer and owns nothing; session keeps the object alive. If the
    // failed call wrote to its out pointer, even a null, held would no longer equal session.get().
    IDeviceImageBuildSession* held = session.get();
    EXPECT_EQ(updateServer->beginDeviceImageBuild(in("OndrixTracker"), in("2.1"), in("OndrixTrackerFw"),
                                                  in("7.5.0"), in("S"), &held),
              E_FAIL_RESULT);
    EXPECT_EQ(held, session.get());
}

TEST_F(UpdateClientLibraryTest, AnEmptyImageIsPassedOn) {
    auto session = beginBuild();
    ReplyShape empty;
    empty.body = "";
    empty.statusMessage = "success";
    server.setReplyShape(empty);
    // The one byte must disappear, which shows that an empty image replaces the old contents and
    // is not taken for a failure.
    std::vector<uint8_t> image{9};
    ASSERT_EQ(session->getDeviceImage(vectorOut(image)), S_OK_RESULT);
    EXPECT_TRUE(image.empty());
}
