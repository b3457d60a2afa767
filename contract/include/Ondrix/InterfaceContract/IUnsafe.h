#pragma once

#include <Ondrix/InterfaceContract/InterfaceId.h>

#include <cstdint>

namespace Ondrix::InterfaceContract {

// The root of every table: slot 0 only. A pointer to an interface that derives from IUnsafe alone
// carries no reference.
struct IUnsafe {
    using Base = void;
    static constexpr InterfaceId iid = InterfaceId::parse("ffffffff-ffff-ffff-0c00-000000000064");

    virtual int32_t queryInterface(const InterfaceId* iid, void** out) = 0;

protected:
    ~IUnsafe() = default;
};

} // namespace Ondrix::InterfaceContract
