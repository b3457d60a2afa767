// The update session and the library root over a scripted device network: the whole update with
// its order of device operations, every early and late failure with its text, the polled status,
// the release of a running session, node identities and the device key.
#include "FakeDeviceNetwork.h"
#include "support/DeviceImageBuilder.h"
#include "support/HangGuard.h"
#include "support/LogCapture.h"

#include <Log/Log.h>
#include <deviceupdate/Library.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace DeviceUpdateTest;
using namespace Ondrix::DeviceUpdate;
using Ondrix::DeviceNetwork::INetwork;
using Ondrix::TestSupport::buildDeviceImage;
using Clock = std::chrono::steady_clock;

namespace {

// Runs update sessions against a fake network whose callbacks play the rebooting device. SetUp
// scripts the nodes and callbacks, begin starts a session, and finish polls it until it fails or
// leaves Running; failureOf joins the two and checks that the failure is repeated. A test changes
// the scripted nodes or flags before it begins a session, because the callbacks read them while
// the session works. Afterwards the fake's log shows which device operations took place, and a
// reference count of 1 shows that the network was given back.
const FakePacket kGoOn{1, {1}};
const FakePacket kWritten{2, {1}};
const std::string kSerial = "SN0001";
constexpr NodeHandle kApplication = 1;
constexpr NodeHandle kBootloader = 2;
constexpr NodeHandle kUpdated = 3;

FakeNode deviceNode(std::vector<std::string> tasks) {
    FakeNode node;
    node.stringProperties["sys/HardwareSerialNumber"] = kSerial;
    for (const std::string& task : tasks)
        node.tasks[task] = TaskScript{};
    return node;
}

// Byte i is the letter at i % 26, so the start of a packet tells its offset: offset 128 gives 24,
// a 'y', and offset 256 gives 22, a 'w'.
Bytes firmwareOf(size_t size) {
    Bytes firmware(size);
    for (size_t i = 0; i < size; ++i)
        firmware[i] = static_cast<uint8_t>('a' + i % 26);
    return firmware;
}

struct Failure {
    int32_t code;
    std::string text;
};

// A device that reboots as a real one does: the switch brings its bootloader, and once the write
// task has ended it comes back as the application; each old node stays listed for a few scans.
class SessionTest : public ::testing::Test {
protected:
    // LateFailures also calls this by hand for each case, after replacing the fake. It therefore
    // resets the scan countdown and rebuilds every node, but leaves the two flags to the caller.
    void SetUp() override {
        leaving = 0;
        scansLeft = 0;
        fake->nodes[kApplication] = deviceNode({"BootloaderSwitch", "PropertyManager"});
        bootloader = deviceNode({"FirmwareWrite128"});
        // Fits a firmware of 300 bytes, which goes out as three packets of 128, the last carrying
        // 44 bytes of it: three answers to go on, then the closing one.
        bootloader.tasks["FirmwareWrite128"].batches = {{kGoOn}, {kGoOn}, {kGoOn}, {kWritten}};
        updated = deviceNode({"BootloaderSwitch", "PropertyManager"});
        fake->onStart = [this](NodeHandle node, const std::string& task) {
            if (node == kApplication && task == "BootloaderSwitch" && bootloaderComes) {
                // The node is copied here, so a test's changes to bootloader count only if made
                // before the switch starts. The application stays listed beside it until the
                // countdown ends.
                fake->nodes[kBootloader] = bootloader;
                leaving = kApplication;
                scansLeft = 3;
            }
            // Whatever was left of the application is gone once its bootloader runs.
            if (task == "FirmwareWrite128")
                fake->nodes.erase(kApplication);
        };
        fake->onGetNodes = [this] {
            // With scansLeft at 3, the node in leaving is erased on the third scan from then (3 to
            // 2, 1, 0). Until that scan a search can still meet the old node.
            if (scansLeft > 0 && --scansLeft == 0)
                fake->nodes.erase(leaving);
            // The application returns once the write task's release is in the log. The check for
            // kUpdated makes this happen once; without it each scan would set the countdown back
            // to 3 and the bootloader would stay listed.
            if (applicationComesBack && fake->nodes.count(kBootloader) != 0 &&
                fake->nodes.count(kUpdated) == 0 && !fake->logged("release FirmwareWrite128").empty()) {
                fake->nodes[kUpdated] = updated;
                leaving = kBootloader;
                scansLeft = 3;
            }
        };
    }

    InterfacePtr<ILibrary> library() { return library_->asInterface<ILibrary>(); }

    // Starting succeeds even for an image or serial number that cannot work; such failures come
    // out of getStatus. Callers pass temporary images that end with the calling statement while
    // the session still runs, so the session must not depend on the caller's buffer. The detached
    // network reference passes to the library.
    InterfacePtr<IDeviceUpdateSession> begin(const Bytes& image, const std::string& serial = kSerial) {
        InterfacePtr<IDeviceUpdateSession> session;
        EXPECT_EQ(library()->beginDeviceUpdate(fake->network().detach(), toArrayIn(serial), toArrayIn(image),
                                               session.put()),
                  S_OK_RESULT);
        return session;
    }

    // Polls until the session leaves Running; the progress seen on the way is kept.
    std::optional<Failure> finish(const InterfacePtr<IDeviceUpdateSession>& session,
                                  DeviceUpdateStatus& last) {
        for (;;) {
            DeviceUpdateStatus status{};
            const int32_t code = session->getStatus(&status);
            // A failed poll changes neither last nor progress, so last keeps the latest successful
            // status, or the caller's initial value if the first poll fails.
            if (code != S_OK_RESULT) {
                std::string text;
                try {
                    checkResult(session, code);
                } catch (const Exception& error) {
                    text = error.message();
                }
                return Failure{code, text};
            }
            progress.push_back(status.progress);
            last = status;
            if (status.state != DeviceUpdateState::Running)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // For sessions that must fail: a session that ends without failure is reported and gives an
    // empty Failure, so the caller's comparisons still run.
    Failure failureOf(const Bytes& image, const std::string& serial = kSerial) {
        const auto session = begin(image, serial);
        DeviceUpdateStatus last{};
        const std::optional<Failure> failure = finish(session, last);
        EXPECT_EQ(last.state, DeviceUpdateState::Running);
        if (!failure) {
            ADD_FAILURE() << "the session did not fail";
            return {};
        }
        // Every later poll fails alike.
        DeviceUpdateStatus again{};
        const int32_t code = session->getStatus(&again);
        EXPECT_EQ(code, failure->code);
        try {
            checkResult(session, code);
        } catch (const Exception& error) {
            EXPECT_EQ(error.message(), failure->text);
        }
        return *failure;
    }

    // The test's own reference is the 1 that totalReferences is compared with; anything above it
    // is still held by a session, the library or an info object.
    InterfacedObjectRef<FakeNetwork> fake = makeInterfaced<FakeNetwork>();
    InterfacedObjectRef<Library> library_ = makeInterfaced<Library>(shortUpdateLimits());
    // Templates for the nodes to come: the callbacks copy them into the fake's nodes when the
    // device reboots.
    FakeNode bootloader;
    FakeNode updated;
    bool bootloaderComes = true;
    bool applicationComesBack = true;
    // Holds one node at a time and counts only while scansLeft is above 0. If the write task has
    // already erased the application, the countdown's erase of it does nothing.
    NodeHandle leaving = 0;
    int scansLeft = 0;
    // Gathers over every finish call of a test, so the check for rising values needs a test with a
    // single session.
    std::vector<double> progress;
};

} // namespace

TEST_F(SessionTest, FirmwareAndFilesEndDone) {
    const Bytes firmware = firmwareOf(300);
    {
        // The block releases the session before the log and the reference count are read; a worker
        // still alive could add to both.
        const auto session =
            begin(buildDeviceImage(firmware, {{"cfg/Name", Bytes{'n', 0, 'x'}}, {"cfg/Empty", Bytes{}}}));
        DeviceUpdateStatus last{};
        EXPECT_FALSE(finish(session, last));
        EXPECT_EQ(last.state, DeviceUpdateState::Done);
        EXPECT_EQ(last.progress, 1.0);
        for (size_t i = 0; i < progress.size(); ++i) {
            EXPECT_GE(progress[i], 0.0);
            EXPECT_LE(progress[i], 1.0);
            if (i != 0) {
                EXPECT_GE(progress[i], progress[i - 1]);
            }
        }
    }

    // The device's operations in order: the switch, the firmware, then the internal command and
    // the files on the updated application, never on a node about to go.
    std::vector<std::string> operations;
    // Keeps the operations whose order is fixed and drops the rest, such as scans, whose number
    // depends on timing. The cut at 40 characters leaves 11 letters of each firmware packet, since
    // "write FirmwareWrite128 0 128 " takes 29.
    for (const std::string& line : fake->log())
        if (line.rfind("start ", 0) == 0 || line.rfind("write ", 0) == 0 ||
            line.rfind("propertyTask", 0) == 0 || line.rfind("internal", 0) == 0 ||
            line.rfind("setBinary", 0) == 0 || line.rfind("release PropertyManager", 0) == 0)
            operations.push_back(line.size() > 40 ? line.substr(0, 40) : line);
    // The files follow in image order. The zero byte within a value is logged as a dot, and an
    // empty value is still written.
    const std::vector<std::string> expected = {
        "start 1 BootloaderSwitch",
        "start 2 FirmwareWrite128",
        "write FirmwareWrite128 0 128 abcdefghijk",
        "write FirmwareWrite128 0 128 yzabcdefghi",
        "write FirmwareWrite128 0 128 wxyzabcdefg",
        "propertyTask 3",
        "internal 3",
        "setBinary 3 cfg/Name n.x",
        "setBinary 3 cfg/Empty ",
        "release PropertyManager",
    };
    EXPECT_EQ(operations, expected);
    // The worker's own references to the network are gone with it.
    EXPECT_EQ(fake->totalReferences(), 1);
}

TEST_F(SessionTest, FirmwareAloneNeedsNoPropertyTask) {
    const auto session = begin(buildDeviceImage(firmwareOf(300)));
    DeviceUpdateStatus last{};
    EXPECT_FALSE(finish(session, last));
    EXPECT_EQ(last.state, DeviceUpdateState::Done);
    EXPECT_EQ(last.progress, 1.0);
    EXPECT_TRUE(fake->logged("propertyTask").empty());
}

TEST_F(SessionTest, EarlyFailuresLeaveTheDeviceAlone) {
    const int32_t invalid = E_INVALIDARG_RESULT;
    const Bytes firmware = firmwareOf(300);
    struct Case {
        const char* name;
        Bytes image;
        std::string serial;
        Failure expected;
    };
    // The cases with a bad file name carry valid firmware, so the name alone makes them fail. The
    // name with a NUL is built with its length of 3, as the string would otherwise end after the
    // 'a'.
    const std::vector<Case> cases = {
        {"not a device image",
         Bytes{1, 2, 3},
         kSerial,
         {E_FAIL_RESULT, "Failed to read TLV header: Note enough memory in buffer"}},
        {"no firmware",
         buildDeviceImage(std::nullopt, {{"a", Bytes{1}}}),
         kSerial,
         {E_FAIL_RESULT, "No device firmware image"}},
        {"a firmware of no bytes, which no packet would carry",
         buildDeviceImage(Bytes{}, {{"a", Bytes{1}}}),
         kSerial,
         {E_FAIL_RESULT, "No device firmware image"}},
        {"an empty file name",
         buildDeviceImage(firmware, {{"", Bytes{1}}}),
         kSerial,
         {invalid, "Empty key is not valid"}},
        {"a file name with a NUL",
         buildDeviceImage(firmware, {{std::string("a\0b", 3), Bytes{1}}}),
         kSerial,
         {invalid, "Key should not contains terminated null"}},
        {"a 33-byte file name",
         buildDeviceImage(firmware, {{std::string(33, 'k'), Bytes{1}}}),
         kSerial,
         {invalid, "Key length is not valid"}},
        {"an unknown serial number",
         buildDeviceImage(firmware),
         "SN9999",
         {E_FAIL_RESULT, "Node handle is null"}},
        {"no serial number", buildDeviceImage(firmware), "", {E_FAIL_RESULT, "Node handle is null"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fake, so each has to start with an empty log for the check on
        // started tasks to speak of it alone.
        fake->clearLog();
        const Failure failure = failureOf(c.image, c.serial);
        EXPECT_EQ(failure.code, c.expected.code);
        EXPECT_EQ(failure.text, c.expected.text);
        // Not even the switch was started: image, file names and serial number are all checked
        // while the application still runs undisturbed.
        EXPECT_TRUE(fake->logged("start ").empty());
    }
    // A 32-byte name is a key.
    const auto session = begin(buildDeviceImage(firmware, {{std::string(32, 'k'), Bytes{1}}}));
    DeviceUpdateStatus last{};
    EXPECT_FALSE(finish(session, last));
}

// The host only polls the state: the library itself logs why a session failed, once, at warning.
TEST_F(SessionTest, AFailedSessionIsLoggedOnceAsAWarning) {
    // Shared with the callback, which holds its own reference, so the store lives as long as
    // either of them needs it.
    auto lines = std::make_shared<TestSupport::LogLines>();
    OndrixFramework::Log::setCallback(
        [lines](OndrixFramework::Log::Level level, std::string_view name, std::string_view text) {
            lines->append(std::string(OndrixFramework::Log::levelName(level)) + "|" + std::string(name) +
                          "|" + std::string(text));
        });
    const Failure failure = failureOf(Bytes{1, 2, 3});
    const std::string expected = "warning|deviceupdate|The firmware update of the device " +
                                 std::string(kSerial) + " failed (code " + std::to_string(failure.code) +
                                 "): " + failure.text;
    // Written by the session's thread as it ends.
    EXPECT_TRUE(lines->waitUntil([&](const std::vector<std::string>& all) { return !all.empty(); },
                                 TestSupport::kHangGuard));
    // The callback is not tied to the fixture; left in place, it would go on collecting lines from
    // later tests.
    OndrixFramework::Log::setCallback({});
    EXPECT_EQ(lines->lines(), std::vector<std::string>{expected});
}

TEST_F(SessionTest, LateFailures) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string expected;
    };
    // The lambdas reach the fixture's members when they are called, so they act on the fake made
    // for their own case. A bootloader without the write task gives the same text as one that does
    // not appear, because the search does not accept it.
    const std::vector<Case> cases = {
        {"the device never comes back", [&] { bootloaderComes = false; },
         "Bootloader mode node handle is null"},
        {"the device refuses the firmware",
         [&] {
             // The second answer differs from kWritten in its byte, 5 in place of 1, and arrives
             // while firmware is still being sent.
             bootloader.tasks["FirmwareWrite128"].batches = {{kGoOn}, {FakePacket{2, {5}}}};
         },
         "Can't write firmware"},
        {"the bootloader cannot write", [&] { bootloader.tasks.erase("FirmwareWrite128"); },
         "Bootloader mode node handle is null"},
        {"the application does not come back", [&] { applicationComesBack = false; },
         "Device not found when trying to write property"},
        {"no property task", [&] { fake->propertyTaskFails = "start"; }, "Can't start property task"},
        {"no internal command", [&] { fake->propertyTaskWithoutInternal = true; },
         "Can't query internal property interface"},
        {"the internal command fails", [&] { fake->propertyTaskFails = "internal"; },
         "Can't set binary property"},
        {"a file write fails", [&] { fake->propertyTaskFails = "setBinary"; }, "Can't set binary property"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.reset();
        fake = makeInterfaced<FakeNetwork>();
        bootloaderComes = applicationComesBack = true;
        // Must come after the new fake, which has no nodes or callbacks yet, and before arrange,
        // whose changes to bootloader it would overwrite.
        SetUp();
        c.arrange();
        // The one file is what makes the session open a property task; without it the property
        // cases would have nothing to fail on.
        const Failure failure = failureOf(buildDeviceImage(firmwareOf(300), {{"f", Bytes{1}}}));
        EXPECT_EQ(failure.code, E_FAIL_RESULT);
        EXPECT_EQ(failure.text, c.expected);
    }
}

TEST_F(SessionTest, ReleasingARunningSessionEndsItsWorker) {
    DeviceUpdateLimits patient = shortUpdateLimits();
    patient.packetAnswer = TestSupport::kHangGuard;
    // The limits are given to the library when it is made, so longer ones need a new library.
    library_ = makeInterfaced<Library>(patient);
    bootloader.tasks["FirmwareWrite128"].batches = {};
    // With no batches and silence after them, the worker gets no answer to its first packet and
    // stays waiting for as long as packetAnswer allows.
    bootloader.tasks["FirmwareWrite128"].after = TaskScript::After::Silent;
    auto session = begin(buildDeviceImage(firmwareOf(300)));
    // Waits for the first packet, so that the release below meets a worker in the middle of its
    // write and not one still searching for nodes.
    while (fake->logged("write ").empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DeviceUpdateStatus status{};
    EXPECT_EQ(session->getStatus(&status), S_OK_RESULT);
    EXPECT_EQ(status.state, DeviceUpdateState::Running);

    const auto started = Clock::now();
    session.reset();
    // A release that did not stop the worker would wait out the answer's bound.
    EXPECT_LT(Clock::now() - started, patient.packetAnswer);
    // Nothing waits between the release and this count, so the worker must have ended and dropped
    // its references by the time reset returns.
    EXPECT_EQ(fake->totalReferences(), 1);
}

namespace {

std::string lastErrorOf(const InterfacePtr<ILibrary>& library) {
    std::string text;
    EXPECT_EQ(library->getLastError(stringOut(text)), S_OK_RESULT);
    return text;
}

} // namespace

TEST_F(SessionTest, DeviceInfo) {
    const auto root = library();
    InterfacePtr<IDeviceInfo> info;
    // A null network, like the node handle 0 below, is answered with success and an empty info,
    // not with an error code.
    EXPECT_EQ(root->getDeviceInfo(nullptr, kApplication, info.put()), S_OK_RESULT);
    EXPECT_FALSE(info);
    EXPECT_EQ(root->getDeviceInfo(fake->network().detach(), 0, info.put()), S_OK_RESULT);
    EXPECT_FALSE(info);

    fake->nodes[kApplication].stringProperties["sys/HardwareName"] = "Tracker";
    EXPECT_EQ(root->getDeviceInfo(fake->network().detach(), kApplication, info.put()), S_OK_RESULT);
    ASSERT_TRUE(info);
    std::string text;
    EXPECT_EQ(info->getSerialNumber(stringOut(text)), S_OK_RESULT);
    EXPECT_EQ(text, kSerial);
    EXPECT_EQ(info->getHardwareName(stringOut(text)), S_OK_RESULT);
    EXPECT_EQ(text, "Tracker");
    // Released before the count, so that a reference the info object may hold does not show in it.
    info.reset();
    // Each call gave its network reference back.
    EXPECT_EQ(fake->totalReferences(), 1);
}

TEST_F(SessionTest, EncryptionKey) {
    const auto root = library();
    fake->nodes[kApplication].tasks["SetKey"].batches = {{kGoOn}};
    const auto setKey = [&](const std::string& serial, size_t size) {
        // Starts as true, so an expected false must have been written by the call.
        Bool done = true;
        const Bytes key(size, 7);
        EXPECT_EQ(root->setEncryptionKey(fake->network().detach(), toArrayIn(serial), toArrayIn(key), &done),
                  S_OK_RESULT);
        return static_cast<bool>(done);
    };
    EXPECT_EQ(lastErrorOf(root), "");
    EXPECT_FALSE(setKey(kSerial, 31));
    EXPECT_EQ(lastErrorOf(root), "Wrong encryption key size");
    EXPECT_TRUE(fake->logged("start ").empty());
    // The node is looked up before the key's size is checked: even with 31 bytes, an unknown
    // serial number gives the node's error.
    for (const size_t size : {size_t(32), size_t(31)}) {
        EXPECT_FALSE(setKey("SN9999", size));
        EXPECT_EQ(lastErrorOf(root), "Node handle is null");
    }
    EXPECT_TRUE(setKey(kSerial, 32));
    // A success leaves the last failure's text.
    EXPECT_EQ(lastErrorOf(root), "Node handle is null");
    // One write over all the calls so far: the refused ones sent nothing, and the 32 bytes of the
    // good key went out in a single packet.
    EXPECT_EQ(fake->logged("write SetKey 0 32 ").size(), 1u);

    // Differs from kGoOn in its byte, 2 in place of 1, which the library takes as the device's
    // refusal.
    fake->nodes[kApplication].tasks["SetKey"].batches = {{FakePacket{1, {2}}}};
    EXPECT_FALSE(setKey(kSerial, 32));
    EXPECT_EQ(lastErrorOf(root), "Can't set key on device");
    EXPECT_EQ(fake->totalReferences(), 1);
}

TEST_F(SessionTest, SwitchThroughTheLibrary) {
    const auto root = library();
    // Starts at a handle no node here has, so the 0 for a null network must have been written by
    // the call.
    NodeHandle found = 99;
    EXPECT_EQ(root->switchToBootloader(nullptr, kApplication, &found), S_OK_RESULT);
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(root->switchToBootloader(fake->network().detach(), kApplication, &found), S_OK_RESULT);
    EXPECT_EQ(found, kBootloader);
    EXPECT_EQ(fake->totalReferences(), 1);
}

TEST_F(SessionTest, NullArguments) {
    const auto root = library();
    const Bytes image = buildDeviceImage(firmwareOf(300));
    // Refused for want of a place to put the session, yet the network reference is still given
    // back, as the count at the end shows.
    EXPECT_EQ(
        root->beginDeviceUpdate(fake->network().detach(), toArrayIn(kSerial), toArrayIn(image), nullptr),
        E_POINTER_RESULT);
    // No network has no nodes: the session fails as for an absent device.
    InterfacePtr<IDeviceUpdateSession> session;
    EXPECT_EQ(root->beginDeviceUpdate(nullptr, toArrayIn(kSerial), toArrayIn(image), session.put()),
              S_OK_RESULT);
    DeviceUpdateStatus last{};
    const std::optional<Failure> failure = finish(session, last);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text, "Node handle is null");
    // The null pointer is reported even though the session has failed, ahead of the failure's own
    // code.
    EXPECT_EQ(session->getStatus(nullptr), E_POINTER_RESULT);
    EXPECT_EQ(fake->totalReferences(), 1);
}
