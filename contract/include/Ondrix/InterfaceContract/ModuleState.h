#pragma once

#include <Ondrix/InterfaceContract/ILibraryUnloader.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Ondrix::InterfaceContract {

// One per deliverable (hidden visibility keeps the copies apart).
struct ModuleState {
    std::atomic<int64_t> liveObjects{0};
    // One reference per non-null unloader handed to getLibraryInterface, in the order given.
    // Guarded: the last object of a module may go on one thread while a host enters the library
    // or another object comes and goes on another.
    std::vector<InterfacePtr<IInterface>> unloaders;
    std::mutex unloadersLock;

    void addUnloader(const InterfacePtr<IInterface>& unloader) {
        std::lock_guard<std::mutex> lock(unloadersLock);
        unloaders.push_back(unloader);
    }
    std::vector<InterfacePtr<IInterface>> takeUnloaders() {
        std::vector<InterfacePtr<IInterface>> taken;
        std::lock_guard<std::mutex> lock(unloadersLock);
        taken.swap(unloaders);
        return taken;
    }
};

// Created on first use and never destroyed: a host may release a library object from a static
// destructor at exit, after this module's own statics would have gone.
inline ModuleState& moduleState() {
    static ModuleState* state = new ModuleState();
    return *state;
}

namespace Details {

// The module's last contract object is gone: tell every host, last given first, then let go of
// the unloaders, first given first. Runs inside a destructor, so nothing may escape; a failing
// unloader leaves its text as this thread's last error and the others are still told.
inline void runUnloadSequence() noexcept {
    // Taken out first: the unloaders are told with no lock held, and a host that enters the
    // library meanwhile starts a fresh list.
    std::vector<InterfacePtr<IInterface>> unloaders = moduleState().takeUnloaders();
    for (auto it = unloaders.rbegin(); it != unloaders.rend(); ++it) {
        try {
            auto unloader = it->queryInterface<ILibraryUnloader>();
            if (unloader)
                checkResult(unloader, unloader->unload());
        } catch (const std::exception& e) {
            setLastError(e.what());
        } catch (...) {
            lastErrorMessage().clear();
        }
    }
    for (auto& unloader : unloaders)
        unloader.reset();
}

inline void objectCreated() noexcept {
    moduleState().liveObjects.fetch_add(1);
}

inline void objectDestroyed() noexcept {
    if (moduleState().liveObjects.fetch_sub(1) == 1)
        runUnloadSequence();
}

} // namespace Details

} // namespace Ondrix::InterfaceContract
