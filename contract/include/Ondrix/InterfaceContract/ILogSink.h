#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>
#include <Ondrix/InterfaceContract/ModuleState.h>

#include <mutex>

namespace Ondrix::InterfaceContract {

// Offered by a host beside the ILibraryUnloader it hands to getLibraryInterface (the same object,
// found with queryInterface): the library's log lines go into the host's log for as long as the
// library holds that unloader. The entry's signature stays as it is, and no export is added.
struct ILogSink : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("dfd72441-9c35-4851-9557-7a6ade8b7f78");

    // slot 3: one line. level is 0 trace, 1 debug, 2 info, 3 warning, 4 error, 5 critical; name
    // is the writing logger's, text the line without a line end.
    virtual int32_t write(int32_t level, ArrayIn<char> name, ArrayIn<char> text) = 0;

protected:
    ~ILogSink() = default;
};

namespace Details {
template <class Core> struct Forwarder<ILogSink, Core> : Forwarder<IInterface, Core> {
    int32_t write(int32_t level, ArrayIn<char> name, ArrayIn<char> text) override {
        return this->call([&](auto& impl) { impl.write(level, name, text); });
    }
};
} // namespace Details

// The sink of the host that loaded this module: the last unloader given to getLibraryInterface
// that offers one and that the module still holds; empty otherwise. The caller's reference keeps
// the sink usable while the module's unload sequence lets go of its unloaders.
inline InterfacePtr<ILogSink> hostLogSink() {
    ModuleState& state = moduleState();
    std::lock_guard<std::mutex> lock(state.unloadersLock);
    for (auto it = state.unloaders.rbegin(); it != state.unloaders.rend(); ++it) {
        if (auto sink = it->queryInterface<ILogSink>())
            return sink;
    }
    return {};
}

} // namespace Ondrix::InterfaceContract
