#pragma once

#include <Ondrix/DeviceNetwork/ILibrary.h>
#include <Ondrix/DeviceUpdate/ILibrary.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>
#include <Ondrix/UpdateClient/ILibrary.h>

#include <functional>

namespace OndrixService {

// Where the device tools get the libraries they call: the program's process-wide bindings, or
// what a test hands in. Each source answers an empty pointer while its library cannot be bound.
struct DeviceLibraries {
    using DeviceNetworkPtr = Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::ILibrary>;
    using DeviceUpdatePtr = Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceUpdate::ILibrary>;
    using UpdateClientPtr = Ondrix::InterfaceContract::InterfacePtr<Ondrix::UpdateClient::ILibrary>;

    std::function<DeviceNetworkPtr()> deviceNetwork;
    std::function<DeviceUpdatePtr()> deviceUpdate;
    // Left empty by sets that serve no firmware update: it then answers no library.
    std::function<UpdateClientPtr()> updateClient;

    // deviceNetworkLibrary(), deviceUpdateLibrary() and updateClientLibrary(), bound on first use.
    static DeviceLibraries program();
};

} // namespace OndrixService
