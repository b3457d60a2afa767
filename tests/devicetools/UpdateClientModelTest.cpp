// The firmware update model: through the real libraries with the fake update server and the
// simulated device (a whole update, the version list, and every failure the user is told of), and
// over scripted libraries for what the real ones never do (a version list that fails part way,
// sessions that are missing or report a failed state).
#include "DeviceToolsTestSupport.h"
#include "SimulatedDeviceSupport.h"
#include "support/FakeStorage.h"
#include "support/FakeUpdateServer.h"
#include "support/HangGuard.h"
#include "support/QtLogCapture.h"

#include "devicetools/MdnBrowserModel.h"
#include "devicetools/UpdateClientModel.h"
#include "entities/Storage.h"
#include "shell/LibraryBindings.h"

#include <Ondrix/DeviceUpdate/IDeviceUpdateSession.h>
#include <Ondrix/UpdateClient/ILibrary.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace DeviceToolsTest;
using Ondrix::TestSupport::FakeUpdateServer;
using Ondrix::TestSupport::FakeUpdateServerConfig;
using Ondrix::TestSupport::ReplyShape;
using OndrixService::MdnBrowserModel;
using OndrixService::UpdateClientModel;
namespace Sim = OndrixUsbLibrary::Simulator;
namespace UC = Ondrix::UpdateClient;
using Strings = std::vector<std::string>;
using State = UpdateClientModel::State;

const char* stateName(State state) {
    return QMetaEnum::fromType<State>().valueToKey(state);
}

// Waits, turning the event loop, until the model has the result of the call it sent; false when
// none comes within the hang guard.
bool settled(UpdateClientModel& model) {
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::kHangGuard;
    while (model.busy()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

Strings versionsOf(const UpdateClientModel& model) {
    Strings versions;
    for (const QString& version : model.firmwareVersions())
        versions.push_back(version.toStdString());
    return versions;
}

// The model's changes in the order they came: "state:<name>", "progress:<value>", "installed:<id>",
// "flashFinished".
struct ModelLog {
    explicit ModelLog(UpdateClientModel& model) {
        QObject::connect(&model, &UpdateClientModel::stateChanged, &context,
                         [&] { events.push_back(std::string("state:") + stateName(model.state())); });
        QObject::connect(&model, &UpdateClientModel::progressChanged, &context, [&] {
            events.push_back("progress:" + QString::number(model.progress()).toStdString());
        });
        QObject::connect(&model, &UpdateClientModel::installedFirmwareIdChanged, &context, [&] {
            events.push_back("installed:" + std::to_string(model.installedFirmwareId()));
        });
        QObject::connect(&model, &UpdateClientModel::flashFinished, &context,
                         [&] { events.push_back("flashFinished"); });
    }
    Strings startingWith(const std::string& prefix) const {
        Strings found;
        for (const std::string& event : events)
            if (event.rfind(prefix, 0) == 0)
                found.push_back(event);
        return found;
    }
    // The events after the first `from` and before the first `to` after it.
    Strings between(const std::string& from, const std::string& to) const {
        Strings found;
        bool inside = false;
        for (const std::string& event : events) {
            if (inside && event == to)
                break;
            if (inside)
                found.push_back(event);
            inside = inside || event == from;
        }
        return found;
    }

    Strings events;
    QObject context;
};

// ---- Through the real libraries ----

// Public: the cases of a table change the fixture through a reference to it.
class UpdateThroughLibrariesTest : public ::testing::Test {
public:
    enum class UpdateClientBinding { Bound, Missing, Throwing };

    void SetUp() override {
        // The device and the browser's filter read the same setting.
        ::setenv("ONDRIX_USB_VENDOR_ID", "1234", 1);
        server.start();
        useFakeServer();
        model.setStorage(&storage);
        model.setMdnBrowser(&browser);
    }
    void TearDown() override {
        for (const std::string& attached : simulator().paths())
            simulator().detach(attached);
        server.stop();
        ::unsetenv("ONDRIX_USB_VENDOR_ID");
    }

    void useFakeServer() {
        store->groups["updateServer"] = {{".default", "fake"}, {"fake", server.url()}, {"other", "http://x"}};
    }

    // The device attached, the browser's tree built and the tracker selected, as the page has it
    // when the dialog opens.
    void attachAndSelectTracker(const Sim::DeviceConfig& config = Sim::defaultDeviceConfig()) {
        simulator().attach(config);
        buildTreeAndSelectTracker(browser);
    }

    // What the page does when the dialog opens and the user picks a version.
    void openDialogAndSelect(int id) {
        model.refreshDeviceProperties();
        model.refreshFirmwareList();
        EXPECT_TRUE(settled(model));
        model.setSelectedFirmwareId(id);
    }

    // Polls as the page's timers do while the condition is false, at most the hang guard.
    bool pollModelUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + TestSupport::kHangGuard;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition())
                return true;
            model.refreshProgress();
            browser.refreshDevicesTree(false);
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool pollWhileBusy() {
        return pollModelUntil(
            [&] { return model.state() != State::DOWNLOADING && model.state() != State::FLASHING; });
    }

    // The form fields of the requests to a path.
    std::vector<std::map<std::string, std::string>> formsTo(const std::string& path) const {
        std::vector<std::map<std::string, std::string>> forms;
        for (const auto& request : server.requests())
            if (request.path == path)
                forms.push_back(request.form);
        return forms;
    }

    FakeUpdateServer server;
    InterfacedObjectRef<TestSupport::FakeStorage> store = makeInterfaced<TestSupport::FakeStorage>();
    OndrixService::Storage storage{{}, store->storage()};
    UpdateClientBinding updateClientBinding = UpdateClientBinding::Bound;
    MdnBrowserModel browser{[this] {
        OndrixService::DeviceLibraries libraries = simulatorLibraries();
        libraries.updateClient = [this, bound = libraries.updateClient] {
            if (updateClientBinding == UpdateClientBinding::Throwing)
                throw std::runtime_error("the binding broke");
            return updateClientBinding == UpdateClientBinding::Missing
                       ? OndrixService::DeviceLibraries::UpdateClientPtr()
                       : bound();
        };
        return libraries;
    }()};
    UpdateClientModel model;
};

TEST_F(UpdateThroughLibrariesTest, UpdateRunsFromTheVersionListToTheDeviceBackWithTheNewVersion) {
    ASSERT_NO_FATAL_FAILURE(attachAndSelectTracker());
    ModelLog log(model);
    model.refreshDeviceProperties();
    model.refreshFirmwareList();
    EXPECT_TRUE(settled(model));
    EXPECT_EQ(versionsOf(model), (Strings{"7.4.2", "7.5.0"}));
    EXPECT_EQ(model.installedFirmwareId(), 0);
    EXPECT_EQ(model.selectedFirmwareId(), -1);
    EXPECT_EQ(model.state(), State::DONE);

    model.setSelectedFirmwareId(1);
    EXPECT_EQ(model.state(), State::READY_TO_DOWNLOAD);
    model.beginDownloadFirmware();
    EXPECT_TRUE(settled(model));
    EXPECT_EQ(model.state(), State::DOWNLOADING);
    EXPECT_EQ(model.progress(), 0.0f);
    ASSERT_TRUE(pollWhileBusy());
    EXPECT_EQ(model.errorMessage().toStdString(), "");

    EXPECT_EQ(log.startingWith("state:"), (Strings{"state:DONE", "state:READY_TO_DOWNLOAD",
                                                   "state:DOWNLOADING", "state:FLASHING", "state:DONE"}));
    // The server's progress, then back to 0 as the flash begins in the poll that got the image.
    EXPECT_EQ(log.between("state:DOWNLOADING", "state:FLASHING"),
              (Strings{"progress:0.25", "progress:0.5", "progress:0.75", "progress:0"}));
    ASSERT_GE(log.events.size(), 4u);
    EXPECT_EQ(Strings(log.events.end() - 4, log.events.end()),
              (Strings{"progress:1", "flashFinished", "installed:1", "state:DONE"}));

    // The maker's server is asked by the node's hardware name in the firmware name field.
    for (const char* path : {"/getDeviceImageVersionList", "/beginDeviceImageBuild"}) {
        const auto forms = formsTo(path);
        ASSERT_EQ(forms.size(), 1u) << path;
        EXPECT_EQ(forms[0].at("firmwareName"), "OndrixTracker") << path;
        EXPECT_EQ(forms[0].at("hardwareName"), "OndrixTracker") << path;
        EXPECT_EQ(forms[0].at("hardwareVersion"), "2.1") << path;
        EXPECT_EQ(forms[0].at("serialNumber"), "0000000000000002") << path;
    }
    EXPECT_EQ(formsTo("/beginDeviceImageBuild")[0].at("deviceImageVersion"), "7.5.0");

    // The device comes back, selectable again, and tells the new version.
    ASSERT_TRUE(poll(browser, [&] {
        browser.refreshSelectedNodeHandle();
        if (!browser.editEnabled())
            return false;
        model.refreshDeviceProperties();
        model.refreshFirmwareList();
        EXPECT_TRUE(settled(model));
        return model.installedFirmwareId() == 1;
    })) << model.errorMessage().toStdString();
    EXPECT_EQ(model.errorMessage().toStdString(), "");
}

TEST_F(UpdateThroughLibrariesTest, VersionListMarksTheLastVersionEqualToTheImageVersion) {
    // An image version with letters, so that case tells versions apart.
    Sim::DeviceConfig config = Sim::defaultDeviceConfig();
    for (Sim::NodeConfig& node : config.nodes)
        for (auto& [key, value] : node.properties)
            if (key == "sys/ImageVersion")
                value = {'7', '.', '4', '.', '2', '-', 'R', 'C'};
    ASSERT_NO_FATAL_FAILURE(attachAndSelectTracker(config));
    model.refreshDeviceProperties();

    struct Case {
        const char* name;
        Strings offered;
        int installed;
    };
    const std::vector<Case> cases = {
        {"none offered", {}, -1},
        {"two equal entries", {"7.4.2-RC", "7.5.0", "7.4.2-RC"}, 2},
        {"only the case differs", {"7.4.2-rc", "7.5.0"}, -1},
        {"the installed one among others", {"7.3.0", "7.4.2-RC", "7.4.2-rc"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpdateServerConfig catalogue;
        catalogue.devices.push_back({"OndrixTracker", "2.1", "OndrixTracker", c.offered});
        server.setConfig(catalogue);
        model.setSelectedFirmwareId(0);

        model.refreshFirmwareList();

        EXPECT_TRUE(settled(model));
        EXPECT_EQ(versionsOf(model), c.offered);
        EXPECT_EQ(model.installedFirmwareId(), c.installed);
        EXPECT_EQ(model.selectedFirmwareId(), -1);
        EXPECT_EQ(model.state(), State::DONE);
        EXPECT_EQ(model.errorMessage().toStdString(), "");
    }
}

TEST_F(UpdateThroughLibrariesTest, FailuresEndInTheirStateWithTheirText) {
    ASSERT_NO_FATAL_FAILURE(attachAndSelectTracker());
    enum class Step { List, Download, Build, Flash };
    struct Case {
        const char* name;
        std::function<void(UpdateThroughLibrariesTest&)> fault;
        Step step;
        State state;
        std::string error;
        bool exact = true; // else the error only contains it (a library's text around it)
    };
    auto noEntry = [](UpdateThroughLibrariesTest& t) { t.store->groups["updateServer"].erase("fake"); };
    auto clientMissing = [](UpdateThroughLibrariesTest& t) {
        t.updateClientBinding = UpdateClientBinding::Missing;
    };
    auto throwing = [](UpdateThroughLibrariesTest& t) {
        t.updateClientBinding = UpdateClientBinding::Throwing;
    };
    auto notFound = [](UpdateThroughLibrariesTest& t) {
        ReplyShape shape;
        shape.status = 404;
        t.server.setReplyShape(shape);
    };
    auto refused = [](UpdateThroughLibrariesTest& t) {
        ReplyShape shape;
        shape.statusMessage = "Unknown device or image version";
        t.server.setReplyShape(shape);
    };
    auto configured = [](std::function<void(FakeUpdateServerConfig&)> change) {
        return [change](UpdateThroughLibrariesTest& t) {
            FakeUpdateServerConfig config = FakeUpdateServerConfig::defaults();
            change(config);
            t.server.setConfig(config);
        };
    };
    const std::vector<Case> cases = {
        // The empty address goes to the library, which refuses it in its own words.
        {"no server entry, list", noEntry, Step::List, State::DONE,
         "No update server is chosen: choose one on the developers page"},
        {"no server entry, download", noEntry, Step::Download, State::ERROR_,
         "No update server is chosen: choose one on the developers page"},
        {"no storage", [](UpdateThroughLibrariesTest& t) { t.model.setStorage(nullptr); }, Step::Download,
         State::ERROR_, "could not acquire update server"},
        {"update client library missing, list", clientMissing, Step::List, State::DONE,
         "could not acquire update server"},
        {"update client library missing, download", clientMissing, Step::Download, State::ERROR_,
         "could not acquire update server"},
        {"404, list", notFound, Step::List, State::DONE,
         "The update server answered 404 for the version list"},
        {"404, download", notFound, Step::Download, State::ERROR_,
         "The update server answered 404 for the firmware build"},
        {"status_msg error", refused, Step::Download, State::ERROR_,
         "The update server refused the firmware build: Unknown device or image version"},
        {"build failed", configured([](FakeUpdateServerConfig& c) { c.buildsFail = true; }), Step::Build,
         State::ERROR_, "build failed"},
        {"build never ends",
         [configured](UpdateThroughLibrariesTest& t) {
             configured([](FakeUpdateServerConfig& c) { c.buildPolls = 1000000; })(t);
             t.model.setBuildTimeout(std::chrono::milliseconds(200));
         },
         Step::Build, State::ERROR_, "build timed out"},
        // A file that can be no property: the library refuses the image before the device is touched.
        {"failed flash", configured([](FakeUpdateServerConfig& c) {
             c.imageFiles.push_back({std::string(40, 'k'), Ondrix::TestSupport::Bytes{1}});
         }),
         Step::Flash, State::ERROR_, "Flashing the firmware into the device failed: Key length is not valid",
         false},
        {"selection past the end", [](UpdateThroughLibrariesTest& t) { t.model.setSelectedFirmwareId(2); },
         Step::Download, State::ERROR_, "no firmware selected"},
        {"throwing call, list", throwing, Step::List, State::DONE, "unknown error"},
        {"throwing call, download", throwing, Step::Download, State::ERROR_, "unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setConfig(FakeUpdateServerConfig::defaults());
        server.setReplyShape({});
        useFakeServer();
        model.setStorage(&storage);
        model.setBuildTimeout(UpdateClientModel::kDefaultBuildTimeout);
        updateClientBinding = UpdateClientBinding::Bound;
        openDialogAndSelect(1);
        ASSERT_EQ(model.state(), State::READY_TO_DOWNLOAD) << model.errorMessage().toStdString();

        c.fault(*this);
        switch (c.step) {
        case Step::List:
            model.refreshFirmwareList();
            EXPECT_TRUE(settled(model));
            EXPECT_EQ(versionsOf(model), Strings());
            EXPECT_EQ(model.installedFirmwareId(), -1);
            break;
        case Step::Download:
            model.beginDownloadFirmware();
            EXPECT_TRUE(settled(model));
            break;
        case Step::Build:
        case Step::Flash:
            model.beginDownloadFirmware();
            EXPECT_TRUE(settled(model));
            ASSERT_EQ(model.state(), State::DOWNLOADING) << model.errorMessage().toStdString();
            if (c.step == Step::Flash) {
                ASSERT_TRUE(pollModelUntil([&] { return model.state() != State::DOWNLOADING; }));
                EXPECT_EQ(model.state(), State::FLASHING) << model.errorMessage().toStdString();
            }
            ASSERT_TRUE(pollWhileBusy());
            break;
        }
        EXPECT_STREQ(stateName(model.state()), stateName(c.state));
        const std::string error = model.errorMessage().toStdString();
        if (c.exact)
            EXPECT_EQ(error, c.error);
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;

        // Nothing polls on after a failure until the next begin.
        const size_t requests = server.requests().size();
        model.refreshProgress();
        EXPECT_EQ(server.requests().size(), requests);
        EXPECT_EQ(model.state(), c.state);
    }
}

// The longest time between two turns of the event loop while it runs until done() holds or the
// hang guard ends; a zero timer marks each turn, and the first turn runs start, so that time
// spent in it counts too.
std::chrono::milliseconds longestLoopGapUntil(const std::function<void()>& start,
                                              const std::function<bool()>& done) {
    using Clock = std::chrono::steady_clock;
    QEventLoop loop;
    QTimer turn;
    turn.setInterval(0);
    Clock::time_point last = Clock::now();
    const Clock::time_point deadline = last + TestSupport::kHangGuard;
    Clock::duration longest{};
    bool started = false;
    QObject::connect(&turn, &QTimer::timeout, &loop, [&] {
        if (!started) {
            started = true;
            start();
        }
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        if (done() || now >= deadline)
            loop.quit();
    });
    turn.start();
    loop.exec();
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

// A server that answers late, or trickles its answer, never stops the event loop: the list's
// request runs off the GUI thread and its result arrives there. A call made on the GUI thread
// would show the server's whole delay as one gap; the bound is half of it, generous for a
// loaded machine, whose scheduler alone can hold a thread for hundreds of milliseconds (on a quiet
// one the gaps stay within a few milliseconds; the test prints them).
TEST_F(UpdateThroughLibrariesTest, TheEventLoopTurnsWhileTheServerIsSlowOrTrickles) {
    ASSERT_NO_FATAL_FAILURE(attachAndSelectTracker());
    model.refreshDeviceProperties();
    const auto serverDelay = std::chrono::milliseconds(4000);
    struct Case {
        const char* name;
        std::string path;
    };
    // The list's reply is about 100 bytes: 40 ms a byte is about 4 s.
    for (const Case& c : {Case{"slow", "/delay-4000"}, Case{"trickling", "/trickle-40"}}) {
        SCOPED_TRACE(c.name);
        store->groups["updateServer"]["fake"] = server.url() + c.path;
        const auto started = std::chrono::steady_clock::now();
        const auto gap = longestLoopGapUntil(
            [&] {
                model.refreshFirmwareList();
                EXPECT_TRUE(model.busy());
            },
            [&] { return !model.busy(); });
        EXPECT_GE(std::chrono::steady_clock::now() - started, serverDelay * 9 / 10)
            << "the server was not slow";
        std::printf("%s server: the longest gap between event-loop turns was %lld ms\n", c.name,
                    static_cast<long long>(gap.count()));
        EXPECT_LT(gap.count(), (serverDelay / 2).count()) << "ms, the event loop stopped";
        EXPECT_EQ(versionsOf(model), (Strings{"7.4.2", "7.5.0"}));
        EXPECT_EQ(model.errorMessage().toStdString(), "");
    }
}

// "back" ends the wait at once; the answer that comes later is dropped, and the next request
// waits for the abandoned one, so that the library sees one request at a time.
TEST_F(UpdateThroughLibrariesTest, ACancelledWaitDropsTheLateAnswer) {
    ASSERT_NO_FATAL_FAILURE(attachAndSelectTracker());
    model.refreshDeviceProperties();
    ASSERT_TRUE(settled(model));
    std::vector<int> listSizes;
    QObject::connect(&model, &UpdateClientModel::firmwareVersionsChanged, &model,
                     [&] { listSizes.push_back(model.firmwareCount()); });
    store->groups["updateServer"]["fake"] = server.url() + "/delay-1000";
    model.refreshFirmwareList();
    ASSERT_TRUE(model.busy());
    model.cancel();
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(model.state(), State::DONE);

    store->groups["updateServer"]["fake"] = server.url() + "/answer-404";
    model.refreshFirmwareList();
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.errorMessage().toStdString(), "The update server answered 404 for the version list");
    EXPECT_EQ(listSizes, (std::vector<int>{0, 0, 0})) << "the late list never shows";
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);

    // A build waited for is given up; the dialog can start again.
    useFakeServer();
    openDialogAndSelect(1);
    EXPECT_TRUE(settled(model));
    model.setSelectedFirmwareId(1);
    store->groups["updateServer"]["fake"] = server.url() + "/delay-500";
    model.beginDownloadFirmware();
    ASSERT_EQ(model.state(), State::DOWNLOADING);
    model.cancel();
    EXPECT_EQ(model.state(), State::READY_TO_DOWNLOAD);
    EXPECT_FALSE(model.busy());
    useFakeServer();
    model.refreshFirmwareList();
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.state(), State::DONE);
}

// Closing the page while the server is slow does not wait for the server: the call still out
// ends on its own thread, and its answer reaches no model.
TEST_F(UpdateThroughLibrariesTest, AModelGoneWhileTheServerIsSlowDoesNotWaitForIt) {
    ASSERT_NO_FATAL_FAILURE(attachAndSelectTracker());
    const auto serverDelay = std::chrono::milliseconds(4000);
    store->groups["updateServer"]["fake"] = server.url() + "/delay-4000";
    auto doomed = std::make_unique<UpdateClientModel>();
    doomed->setStorage(&storage);
    doomed->setMdnBrowser(&browser);
    doomed->refreshDeviceProperties();
    doomed->refreshFirmwareList();
    // The list's request follows the identity, which arrives through the event loop.
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::kHangGuard;
    while (server.requests().empty() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(server.requests().size(), 1u) << "the request is out";
    const auto started = std::chrono::steady_clock::now();
    doomed.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, serverDelay / 2) << "waited for the server";
    // The model left is untouched by the late answer.
    model.refreshDeviceProperties();
    useFakeServer();
    model.refreshFirmwareList();
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(versionsOf(model), (Strings{"7.4.2", "7.5.0"}));
}

// Each way a server fails ends the wait with what failed and where in plain words; the library's
// own text goes to the log as a warning, which is on by default.
TEST_F(UpdateThroughLibrariesTest, ServerFailuresAreToldInPlainWords) {
    ASSERT_NO_FATAL_FAILURE(attachAndSelectTracker());
    model.refreshDeviceProperties();
    FakeUpdateServer gone;
    gone.start();
    const std::string goneUrl = gone.url();
    const std::string gonePeer = "127.0.0.1:" + std::to_string(gone.port());
    gone.stop();
    const std::string peer = "127.0.0.1:" + std::to_string(server.port());
    struct Case {
        const char* name;
        std::string address;
        std::string error;
        const char* logged; // a part of the library's text in the log; none for the model's own time-out
        int timeoutMs = UpdateClientModel::kDefaultRequestTimeoutMs;
    };
    const std::vector<Case> cases = {
        {"server down", goneUrl, "The update server " + gonePeer + " refused the connection",
         "Failed to connect"},
        {"404", server.url() + "/answer-404", "The update server answered 404 for the version list",
         "HTTP error: 404"},
        {"redirect", server.url() + "/answer-301",
         "The update server answered 301 for the version list (a redirect, which is not followed)",
         "HTTP error: 301"},
        {"unknown host", "http://update.invalid:2020", "The update server update.invalid could not be found",
         "Failed to get address info"},
        // The model's own time-out, shortened; last, since the next request waits for the one
        // given up.
        {"slow", server.url() + "/delay-5000",
         "The update server " + peer + " did not answer in time for the version list", nullptr, 500},
        {"trickling", server.url() + "/trickle-100",
         "The update server " + peer + " did not answer in time for the version list", nullptr, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setRequestTimeoutMs(c.timeoutMs);
        store->groups["updateServer"]["fake"] = c.address;
        const TestSupport::LogCapture log = TestSupport::captureQtMessages();
        QLoggingCategory::setFilterRules(QStringLiteral("ondrix.*.debug=false"));
        model.refreshFirmwareList();
        ASSERT_TRUE(settled(model));
        EXPECT_EQ(model.errorMessage().toStdString(), c.error);
        EXPECT_EQ(model.state(), State::DONE);
        EXPECT_EQ(versionsOf(model), Strings());
        const QStringList lines = TestSupport::qtLines(log);
        EXPECT_EQ(lines.filter(QString::fromStdString(c.error)).size(), 1) << lines.join('\n').toStdString();
        if (c.logged != nullptr) {
            // Once by the model with the library's whole text, once by the library where it failed.
            const QStringList mentions = lines.filter(QString::fromLatin1(c.logged));
            EXPECT_EQ(mentions.filter(QStringLiteral("update server request failed: UpdateClient:")).size(),
                      1)
                << lines.join('\n').toStdString();
            EXPECT_EQ(mentions.filter(QStringLiteral(" in Ondrix::UpdateClient::")).size(), 1)
                << lines.join('\n').toStdString();
        }
        EXPECT_FALSE(model.errorMessage().contains(QStringLiteral("::"))) << "a function name";
    }
}

// ---- Over scripted libraries ----

// A version list whose size counts more items than it can give: reading past the given ones fails
// as a connection lost half way would.
class ScriptedVersions : public InterfacedObject {
public:
    ScriptedVersions(Strings items, uint32_t claimedSize)
        : m_items(std::move(items)), m_claimedSize(claimedSize) {}

    void size(uint32_t* count) { *count = m_claimedSize; }
    void get(uint32_t index, ArrayOut<char> item) {
        if (index >= m_items.size())
            throw Exception(E_FAIL_RESULT, "the server went away");
        writeOut(item, m_items[index]);
    }

private:
    Strings m_items;
    uint32_t m_claimedSize;
    Details::InterfaceEntry<UC::IConstStringArray, ScriptedVersions> m_entry{this};
};

// The update client library and its one server: the version list as scripted, and builds that
// hand out no session.
class ScriptedUpdateClient : public InterfacedObject {
public:
    Strings versions;
    uint32_t claimedSize = 0;

    void getUpdateServer(ArrayIn<char>, UC::IUpdateServer** server) {
        handOut(server, asInterface<UC::IUpdateServer>());
    }
    // The hardware name of each list asked for.
    Strings askedFor;

    void getDeviceImageVersionList(ArrayIn<char> hardwareName, ArrayIn<char>, ArrayIn<char>, ArrayIn<char>,
                                   UC::IConstStringArray** list) {
        askedFor.push_back(toString(hardwareName));
        handOut(
            list,
            makeInterfaced<ScriptedVersions>(versions, claimedSize)->asInterface<UC::IConstStringArray>());
    }
    void beginDeviceImageBuild(ArrayIn<char>, ArrayIn<char>, ArrayIn<char>, ArrayIn<char>, ArrayIn<char>,
                               UC::IDeviceImageBuildSession** session) {
        handOut(session, InterfacePtr<UC::IDeviceImageBuildSession>());
    }

private:
    Details::InterfaceEntry<UC::ILibrary, ScriptedUpdateClient> m_library{this};
    Details::InterfaceEntry<UC::IUpdateServer, ScriptedUpdateClient> m_server{this};
};

// An update session in a given state, or one whose status fails; says when it is gone.
class ScriptedUpdateSession : public InterfacedObject {
public:
    ScriptedUpdateSession(DU::DeviceUpdateState state, bool fails, std::shared_ptr<bool> alive)
        : m_state(state), m_fails(fails), m_alive(std::move(alive)) {
        *m_alive = true;
    }
    ~ScriptedUpdateSession() override { *m_alive = false; }

    void getStatus(DU::DeviceUpdateStatus* status) {
        if (m_fails)
            throw Exception(E_FAIL_RESULT, "Can't write firmware");
        *status = {m_state, 0.5};
    }

private:
    DU::DeviceUpdateState m_state;
    bool m_fails;
    std::shared_ptr<bool> m_alive;
    Details::InterfaceEntry<DU::IDeviceUpdateSession, ScriptedUpdateSession> m_entry{this};
};

class UpdateOverScriptedLibrariesTest : public ::testing::Test {
public:
    UpdateOverScriptedLibrariesTest() {
        fakes.network->nodes = {fakeNode(1, 0, "Top", "1"), fakeNode(2, 0, "Other", "2")};
        fakes.updateClient = client->asInterface<UC::ILibrary>();
        store->groups["updateServer"] = {{".default", "scripted"}, {"scripted", "http://scripted"}};
        browser.reloadNetwork();
        browser.refreshDevicesTree(true);
        browser.setSelectedNodeUniqueId(QStringLiteral("Top1"));
        model.setStorage(&storage);
        model.setMdnBrowser(&browser);
    }

    FakeLibraries fakes;
    InterfacedObjectRef<ScriptedUpdateClient> client = makeInterfaced<ScriptedUpdateClient>();
    InterfacedObjectRef<TestSupport::FakeStorage> store = makeInterfaced<TestSupport::FakeStorage>();
    OndrixService::Storage storage{{}, store->storage()};
    MdnBrowserModel browser{fakes.libraries()};
    UpdateClientModel model;
};

TEST_F(UpdateOverScriptedLibrariesTest, ANewModelIsIdleAndItsStateIsNotWritable) {
    UpdateClientModel fresh;
    EXPECT_EQ(fresh.state(), State::DONE);
    EXPECT_EQ(fresh.progress(), 0.0f);
    EXPECT_EQ(fresh.selectedFirmwareId(), -1);
    EXPECT_EQ(fresh.installedFirmwareId(), -1);
    EXPECT_EQ(fresh.errorMessage().toStdString(), "");

    const QMetaProperty state = fresh.metaObject()->property(fresh.metaObject()->indexOfProperty("state"));
    EXPECT_FALSE(state.isWritable());
    EXPECT_FALSE(fresh.setProperty("state", int(State::FLASHING)));
    EXPECT_EQ(fresh.state(), State::DONE);
}

TEST_F(UpdateOverScriptedLibrariesTest, OperationsWithoutTheirPrerequisitesSayWhich) {
    struct Case {
        const char* name;
        std::function<void(UpdateOverScriptedLibrariesTest&, UpdateClientModel&)> arrange;
        void (UpdateClientModel::*operation)();
        State state;
        const char* error;
    };
    auto noBrowser = [](UpdateOverScriptedLibrariesTest&, UpdateClientModel&) {};
    auto withBrowser = [](UpdateOverScriptedLibrariesTest& t, UpdateClientModel& m) {
        m.setStorage(&t.storage);
        m.setMdnBrowser(&t.browser);
    };
    auto noDeviceUpdate = [withBrowser](UpdateOverScriptedLibrariesTest& t, UpdateClientModel& m) {
        withBrowser(t, m);
        t.fakes.deviceUpdateMissing = true;
    };
    auto noNode = [withBrowser](UpdateOverScriptedLibrariesTest& t, UpdateClientModel& m) {
        withBrowser(t, m);
        t.browser.setSelectedNodeUniqueId(QString());
    };
    const std::vector<Case> cases = {
        {"no browser, identity", noBrowser, &UpdateClientModel::refreshDeviceProperties, State::ERROR_,
         "no device browser"},
        {"no browser, list", noBrowser, &UpdateClientModel::refreshFirmwareList, State::DONE,
         "no device browser"},
        {"no browser, flash", noBrowser, &UpdateClientModel::beginFlash, State::ERROR_, "no device browser"},
        {"no device update library, identity", noDeviceUpdate, &UpdateClientModel::refreshDeviceProperties,
         State::ERROR_, "device update library not available"},
        {"no device update library, flash", noDeviceUpdate, &UpdateClientModel::beginFlash, State::ERROR_,
         "device update library not available"},
        {"no node selected", noNode, &UpdateClientModel::refreshDeviceProperties, State::ERROR_,
         "no identity for the node"},
        {"nothing selected", withBrowser, &UpdateClientModel::beginDownloadFirmware, State::ERROR_,
         "no firmware selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.deviceUpdateMissing = false;
        browser.setSelectedNodeUniqueId(QStringLiteral("Top1"));
        UpdateClientModel fresh;
        c.arrange(*this, fresh);
        (fresh.*c.operation)();
        EXPECT_TRUE(settled(fresh));
        EXPECT_STREQ(stateName(fresh.state()), stateName(c.state));
        EXPECT_EQ(fresh.errorMessage().toStdString(), c.error);
    }
}

TEST_F(UpdateOverScriptedLibrariesTest, AListThatFailsPartWayKeepsWhatWasReadAndMarksNothingInstalled) {
    // The node's image version is empty, so the first item is the installed one until the failure.
    client->versions = {"", "7.5.0"};
    client->claimedSize = 3;
    model.refreshDeviceProperties();
    ModelLog log(model);
    model.refreshFirmwareList();
    EXPECT_TRUE(settled(model));

    EXPECT_EQ(versionsOf(model), (Strings{"", "7.5.0"}));
    EXPECT_EQ(model.installedFirmwareId(), -1);
    // The list arrives whole: no version is marked on the way.
    EXPECT_EQ(log.startingWith("installed:"), Strings());
    EXPECT_EQ(model.selectedFirmwareId(), -1);
    EXPECT_EQ(model.state(), State::DONE);
    EXPECT_EQ(model.errorMessage().toStdString(),
              "The update server scripted:80 gave no usable answer for the version list");
}

TEST_F(UpdateOverScriptedLibrariesTest, PollsWithoutTheirSessionSayWhich) {
    client->versions = {"7.5.0"};
    client->claimedSize = 1;
    model.refreshDeviceProperties();
    model.refreshFirmwareList();
    EXPECT_TRUE(settled(model));
    model.setSelectedFirmwareId(0);

    // The server hands out no build session.
    model.beginDownloadFirmware();
    EXPECT_TRUE(settled(model));
    ASSERT_EQ(model.state(), State::DOWNLOADING);
    model.refreshProgress();
    EXPECT_TRUE(settled(model));
    EXPECT_EQ(model.state(), State::ERROR_);
    EXPECT_EQ(model.errorMessage(), QStringLiteral("_buildSession == nullptr"));

    // The device update library hands out no update session.
    fakes.updateSession.emplace();
    model.beginFlash();
    EXPECT_TRUE(settled(model));
    ASSERT_EQ(model.state(), State::FLASHING);
    EXPECT_EQ(fakes.network->callsStartingWith("update "), (Strings{"update 1"}));
    model.refreshProgress();
    EXPECT_TRUE(settled(model));
    EXPECT_EQ(model.state(), State::ERROR_);
    EXPECT_EQ(model.errorMessage(), QStringLiteral("_updateSession == nullptr"));
}

TEST_F(UpdateOverScriptedLibrariesTest, AFailedUpdateSessionIsReleasedAndReported) {
    struct Case {
        const char* name;
        bool statusFails;
        const char* error;
    };
    for (const Case& c :
         {Case{"state failed", false, "Flashing the firmware into the device failed"},
          Case{"status fails", true, "Flashing the firmware into the device failed: Can't write firmware"}}) {
        SCOPED_TRACE(c.name);
        auto alive = std::make_shared<bool>(false);
        fakes.updateSession =
            makeInterfaced<ScriptedUpdateSession>(DU::DeviceUpdateState::Failed, c.statusFails, alive)
                ->asInterface<DU::IDeviceUpdateSession>();
        model.refreshDeviceProperties();
        model.beginFlash();
        EXPECT_TRUE(settled(model));
        ASSERT_EQ(model.state(), State::FLASHING);
        ASSERT_TRUE(*alive);

        model.refreshProgress();
        EXPECT_TRUE(settled(model));
        EXPECT_EQ(model.state(), State::ERROR_);
        EXPECT_EQ(model.errorMessage().toStdString(), c.error);
        EXPECT_FALSE(*alive);
    }
}

// The libraries the bindings loaded stay until the program lets them go, as start-up does.
class ReleaseBindings : public ::testing::Environment {
public:
    void TearDown() override { OndrixService::releaseLibraryBindings(); }
};
const auto* const releaseBindings = ::testing::AddGlobalTestEnvironment(new ReleaseBindings);

} // namespace

// A node that tells its identity slowly never stops the event loop: the read runs on the model's
// queue, and the list asked for meanwhile waits for it and is asked with it. A read on the GUI
// thread would show the node's whole delay as one gap; the bound is half of it, as for a slow
// server.
TEST_F(UpdateOverScriptedLibrariesTest, TheEventLoopTurnsWhileTheNodeTellsItsIdentitySlowly) {
    client->versions = {"7.4.2", "7.5.0"};
    client->claimedSize = 2;
    const auto nodeDelay = std::chrono::milliseconds(2000);
    fakes.network->onIdentityRead = [nodeDelay](DN::NodeHandle) { std::this_thread::sleep_for(nodeDelay); };
    const auto started = std::chrono::steady_clock::now();
    const auto gap = longestLoopGapUntil(
        [&] {
            model.refreshDeviceProperties();
            model.refreshFirmwareList();
            EXPECT_TRUE(model.busy());
        },
        [&] { return !model.busy(); });
    EXPECT_GE(std::chrono::steady_clock::now() - started, nodeDelay * 9 / 10) << "the node was not slow";
    std::printf("slow node: the longest gap between event-loop turns was %lld ms\n",
                static_cast<long long>(gap.count()));
    EXPECT_LT(gap.count(), (nodeDelay / 2).count()) << "ms, the event loop stopped";
    EXPECT_EQ(client->askedFor, (Strings{"Top"}));
    EXPECT_EQ(versionsOf(model), (Strings{"7.4.2", "7.5.0"}));
    EXPECT_EQ(model.errorMessage().toStdString(), "");
}

// An identity that arrives after another node was selected is dropped, and the list that waited
// for it is not asked for; the next read is the new node's.
TEST_F(UpdateOverScriptedLibrariesTest, AnIdentityArrivingAfterTheSelectionChangedIsDropped) {
    client->versions = {"7.5.0"};
    client->claimedSize = 1;
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    // Held until the test lets it go; a read on the GUI thread gives up after a while instead of
    // hanging the test.
    fakes.network->onIdentityRead = [&](DN::NodeHandle) {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(3), [&] { return released; });
    };
    model.refreshDeviceProperties();
    model.refreshFirmwareList();
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, TestSupport::kHangGuard, [&] { return entered; }));
    }
    browser.setSelectedNodeUniqueId(QStringLiteral("Other2"));
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(client->askedFor, Strings()) << "a list asked with the old node's identity";
    EXPECT_EQ(model.firmwareCount(), 0);
    EXPECT_EQ(model.errorMessage().toStdString(), "");
    EXPECT_EQ(model.state(), State::DONE);

    fakes.network->onIdentityRead = nullptr;
    model.refreshDeviceProperties();
    model.refreshFirmwareList();
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(client->askedFor, (Strings{"Other"}));
    EXPECT_EQ(versionsOf(model), (Strings{"7.5.0"}));
}
