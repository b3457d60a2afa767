// OndrixDeviceUpdate as the program uses it: loaded by path, entered through getLibraryInterface,
// its failures' texts read across the module boundary.
#include "FakeDeviceNetwork.h"
#include "support/DeviceImageBuilder.h"
#include "support/LibraryModule.h"

#include <Ondrix/DeviceUpdate/ILibrary.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace DeviceUpdateTest;
using namespace Ondrix::DeviceUpdate;

// Loads the library, checks that a null network gives success with no info object, then runs one
// update session on an image built without firmware and polls it until a call fails or the state
// leaves Running. The failure's text is read by handing the session and its code to checkResult,
// which throws it as an Exception.
TEST(DeviceUpdateLibrary, LoadedByPath) {
    const InterfacePtr<ILibrary> library =
        Ondrix::TestSupport::loadLibraryInterface<ILibrary>(ONDRIX_DEVICE_UPDATE_LIBRARY);
    ASSERT_TRUE(library) << dlerror();

    InterfacePtr<IDeviceInfo> info;
    EXPECT_EQ(library->getDeviceInfo(nullptr, 0, info.put()), S_OK_RESULT);
    EXPECT_FALSE(info);

    auto fake = makeInterfaced<FakeNetwork>();
    const std::string serial = "SN1";
    const Bytes image = Ondrix::TestSupport::buildDeviceImage(std::nullopt);
    InterfacePtr<IDeviceUpdateSession> session;
    ASSERT_EQ(library->beginDeviceUpdate(fake->network().detach(), toArrayIn(serial), toArrayIn(image),
                                         session.put()),
              S_OK_RESULT);
    DeviceUpdateStatus status{};
    int32_t code = S_OK_RESULT;
    // Two ways out: a failing code, or success with a finished state. The check of code below
    // tells them apart.
    while ((code = session->getStatus(&status)) == S_OK_RESULT && status.state == DeviceUpdateState::Running)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(code, E_FAIL_RESULT);
    try {
        checkResult(session, code);
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), "No device firmware image");
    }
    // The image is refused before the network is asked for its nodes.
    EXPECT_TRUE(fake->logged("getNodes").empty());
}
