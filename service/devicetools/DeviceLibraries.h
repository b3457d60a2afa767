#pragma once

#include <Ondrix/DeviceNetwork/ILibrary.h>
#include <Ondrix/DeviceUpdate/ILibrary.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>

#include <functional>

namespace OndrixService {

// Where the device tools get the two libraries they call: the program's process-wide bindings,
// or what a test hands in. Each source answers an empty pointer while its library cannot be bound.
struct DeviceLibraries {
    using DeviceNetworkPtr = Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::ILibrary>;
    using DeviceUpdatePtr = Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceUpdate::ILibrary>;

    std::function<DeviceNetworkPtr()> deviceNetwork;
    std::function<DeviceUpdatePtr()> deviceUpdate;

    // deviceNetworkLibrary() and deviceUpdateLibrary(), bound on first use.
    static DeviceLibraries program();
};

} // namespace OndrixService
