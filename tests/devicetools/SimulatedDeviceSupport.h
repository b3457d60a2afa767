#pragma once
// The device tools over the simulated device: the simulator as the process's USB manager, the
// device network's code in this program over it (so a test can unplug the device), and the
// default device's tree as the browser shows it.

#include "devicetools/DeviceLibraries.h"
#include "devicetools/MdnBrowserModel.h"

#include "usb/Simulator/SimulatorUsbManager.h"

#include <cstdint>
#include <functional>
#include <string>

namespace DeviceToolsTest {

// The default device: "OndrixBase" (address 1) with "OndrixTracker" (address 2) below it.
inline constexpr const char* kBaseId = "OndrixBase0000000000000001";
inline constexpr const char* kTrackerId = "OndrixTracker0000000000000002";
inline constexpr uint8_t kTrackerAddress = 2;
inline constexpr const char* kDefaultTree =
    "root/0:0{OndrixBase/OndrixBase0000000000000001:1{OndrixTracker/OndrixTracker0000000000000002:2}}";

// The process's USB manager: the simulator, installed before anything asks for one.
OndrixUsbLibrary::Simulator::SimulatorUsbManager& simulator();

// The device network library made in this program over the simulator, OndrixDeviceUpdate and
// OndrixUpdateClient bound the program's way, from the folder of the libraries and the tests.
OndrixService::DeviceLibraries simulatorLibraries();

// The tree without handles, which differ from run to run.
std::string treeOf(const OndrixService::MdnBrowserModel& model);

// Polls the model as the page does until the condition holds, at most the hang guard.
bool poll(OndrixService::MdnBrowserModel& model, const std::function<bool()>& condition);

// Makes the browser's network, waits for the default device's tree and selects the tracker, as
// the page has it once the user picked the node; a fatal test failure when that does not come.
void buildTreeAndSelectTracker(OndrixService::MdnBrowserModel& browser);

} // namespace DeviceToolsTest
