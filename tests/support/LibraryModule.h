#pragma once
// A run-time-loaded library as the program loads it: opened by path, entered through its one
// export getLibraryInterface, and never unloaded, so objects it made stay valid for the process.

#include <Ondrix/InterfaceContract/InterfaceContract.h>

#include <dlfcn.h>

namespace Ondrix::TestSupport {

// A new root's interface I, or null when the library cannot be opened or entered (dlerror() then
// tells why).
template <class I> InterfaceContract::InterfacePtr<I> loadLibraryInterface(const char* path) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return {};
    using Entry = int32_t (*)(InterfaceContract::IInterface*, InterfaceContract::IInterface**);
    auto entry = reinterpret_cast<Entry>(dlsym(module, "getLibraryInterface"));
    if (entry == nullptr)
        return {};
    InterfaceContract::InterfacePtr<InterfaceContract::IInterface> root;
    if (entry(nullptr, root.put()) != InterfaceContract::S_OK_RESULT)
        return {};
    return root.template queryInterface<I>();
}

} // namespace Ondrix::TestSupport
