#pragma once

#include <Ondrix/DeviceNetwork/ILibrary.h>
#include <Ondrix/DeviceUpdate/ILibrary.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>
#include <Ondrix/UpdateClient/ILibrary.h>

namespace OndrixService {

// Base file names of the libraries that the program binds at run time.
inline constexpr const char* kDeviceNetworkLibraryName = "OndrixDeviceNetwork";
inline constexpr const char* kDeviceUpdateLibraryName = "OndrixDeviceUpdate";
inline constexpr const char* kUpdateClientLibraryName = "OndrixUpdateClient";
inline constexpr const char* kStorageClientLibraryName = "OndrixStorageClient";

// The process-wide bindings, made on first use. Each returns its binding, empty while the library
// cannot be bound; an empty binding is tried again at the next call, so a library file added
// while the program runs is bound then. GUI thread only.
Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::ILibrary>& deviceNetworkLibrary();
Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceUpdate::ILibrary>& deviceUpdateLibrary();
Ondrix::InterfaceContract::InterfacePtr<Ondrix::UpdateClient::ILibrary>& updateClientLibrary();

// Lets go of the three process-wide bindings. Start-up calls it before main returns, so no
// library object is released by a static destructor at exit.
void releaseLibraryBindings();

} // namespace OndrixService
