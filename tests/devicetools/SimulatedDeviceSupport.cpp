/*
 * Joins a simulated USB manager to the code under test and brings a browser model to a known
 * start. The simulator is installed once and shared by the whole process, so devices attached in
 * one test stay until detached. Tree building polls until the handle-free text matches the default
 * device, then selects the tracker.
 */
#include "SimulatedDeviceSupport.h"

#include "DeviceToolsTestSupport.h"
#include "support/HangGuard.h"

#include "shell/LibraryBindings.h"

#include "network/Library.h"
#include "usb/UsbManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <thread>

namespace DeviceToolsTest {

namespace Sim = OndrixUsbLibrary::Simulator;

Sim::SimulatorUsbManager& simulator() {
    static Sim::SimulatorUsbManager* const manager = [] {
        auto made = std::make_unique<Sim::SimulatorUsbManager>();
        Sim::SimulatorUsbManager* kept = made.get();
        // The move hands over ownership, so the raw pointer must be taken before it.
        if (!OndrixUsbLibrary::UsbManager::install(std::move(made)))
            std::abort();
        return kept;
    }();
    return *manager;
}

OndrixService::DeviceLibraries simulatorLibraries() {
    auto networkLibrary = makeInterfaced<DN::Library>()->asInterface<DN::ILibrary>();
    // The capture keeps one network library alive and hands out that same one on each call.
    return {[networkLibrary] { return networkLibrary; }, [] { return OndrixService::deviceUpdateLibrary(); },
            [] { return OndrixService::updateClientLibrary(); }};
}

std::string treeOf(const OndrixService::MdnBrowserModel& model) {
    // Cuts "@17" but leaves an address such as ":2".
    return std::regex_replace(describe(model.deviceTree()), std::regex("@[0-9]+"), "");
}

bool poll(OndrixService::MdnBrowserModel& model, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::kHangGuard;
    while (std::chrono::steady_clock::now() < deadline) {
        // Refreshing first lets the condition judge the current tree.
        model.refreshDevicesTree(false);
        if (condition())
            return true;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void buildTreeAndSelectTracker(OndrixService::MdnBrowserModel& browser) {
    browser.reloadNetwork();
    // A failed assertion returns only from this function; callers must check for fatal failures
    // themselves.
    ASSERT_TRUE(browser.network());
    browser.refreshDevicesTree(true);
    ASSERT_TRUE(poll(browser, [&] { return treeOf(browser) == kDefaultTree; })) << treeOf(browser);
    browser.setSelectedNodeUniqueId(QString::fromUtf8(kTrackerId));
    ASSERT_TRUE(browser.editEnabled());
}

} // namespace DeviceToolsTest
