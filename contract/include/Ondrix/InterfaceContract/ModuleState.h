#pragma once

#include <Ondrix/InterfaceContract/ILibraryUnloader.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace Ondrix::InterfaceContract {

// One per deliverable (hidden visibility keeps the copies apart).
struct ModuleState {
    std::atomic<int64_t> liveObjects{0};
    // One reference per non-null unloader handed to getLibraryInterface, in the order given.
    std::vector<InterfacePtr<IInterface>> unloaders;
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
    std::vector<InterfacePtr<IInterface>> unloaders;
    unloaders.swap(moduleState().unloaders);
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

inline void objectCreated() noexcept { moduleState().liveObjects.fetch_add(1); }

inline void objectDestroyed() noexcept {
    if (moduleState().liveObjects.fetch_sub(1) == 1)
        runUnloadSequence();
}

} // namespace Details

} // namespace Ondrix::InterfaceContract
