#pragma once

#include <Ondrix/InterfaceContract/Forwarder.h>
#include <Ondrix/InterfaceContract/IUnsafe.h>
#include <Ondrix/InterfaceContract/Marshalling.h>

namespace Ondrix::InterfaceContract {

// Every contract object answers it; the text is the implementing module's last error text of the
// calling thread, not a text of the object. Uncounted: it has no addRef or release.
struct IExceptionData : IUnsafe {
    using Base = IUnsafe;
    static constexpr InterfaceId iid = InterfaceId::parse("97122ff5-ceaa-4c40-9627-12aab74a5daf");

    virtual int32_t getMessage(ArrayOut<char> out) = 0;
    virtual int32_t setMessage(ArrayIn<char> text) = 0;

protected:
    ~IExceptionData() = default;
};

namespace Details {
// The runtime's own remap implements both text slots.
template <class Core> struct Forwarder<IExceptionData, Core> : Core {};
} // namespace Details

} // namespace Ondrix::InterfaceContract
