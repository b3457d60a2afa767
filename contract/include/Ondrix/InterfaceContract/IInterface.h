#pragma once

#include <Ondrix/InterfaceContract/Forwarder.h>
#include <Ondrix/InterfaceContract/IUnsafe.h>

namespace Ondrix::InterfaceContract {

// The counted root: every interface but IExceptionData derives from it.
struct IInterface : IUnsafe {
    using Base = IUnsafe;
    static constexpr InterfaceId iid = InterfaceId::parse("00000000-0000-0000-c000-000000000046");

    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;

protected:
    ~IInterface() = default;
};

namespace Details {
// The core itself implements slots 0 to 2.
template <class Core> struct Forwarder<IInterface, Core> : Core {};
} // namespace Details

} // namespace Ondrix::InterfaceContract
