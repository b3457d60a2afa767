#include "shell/LibraryBindings.h"

#include "shell/LibraryLoader.h"

namespace OndrixService {

using Ondrix::InterfaceContract::InterfacePtr;

namespace {

// Never destroyed: releaseLibraryBindings empties it before main returns, and no static
// destructor may call into a library at exit.
template <class I> InterfacePtr<I>& bindingHolder() {
    static auto* holder = new InterfacePtr<I>();
    return *holder;
}

template <class I> InterfacePtr<I>& bind(const char* baseName) {
    InterfacePtr<I>& binding = bindingHolder<I>();
    if (!binding) {
        // Nobody holds the loader but the library it binds; it deletes itself otherwise.
        auto* loader = new LibraryLoader<I>(baseName);
        loader->queryLibraryInterface(binding);
    }
    return binding;
}

} // namespace

InterfacePtr<Ondrix::DeviceNetwork::ILibrary>& deviceNetworkLibrary() {
    return bind<Ondrix::DeviceNetwork::ILibrary>(kDeviceNetworkLibraryName);
}

InterfacePtr<Ondrix::DeviceUpdate::ILibrary>& deviceUpdateLibrary() {
    return bind<Ondrix::DeviceUpdate::ILibrary>(kDeviceUpdateLibraryName);
}

InterfacePtr<Ondrix::UpdateClient::ILibrary>& updateClientLibrary() {
    return bind<Ondrix::UpdateClient::ILibrary>(kUpdateClientLibraryName);
}

void releaseLibraryBindings() {
    bindingHolder<Ondrix::DeviceNetwork::ILibrary>().reset();
    bindingHolder<Ondrix::DeviceUpdate::ILibrary>().reset();
    bindingHolder<Ondrix::UpdateClient::ILibrary>().reset();
}

} // namespace OndrixService
