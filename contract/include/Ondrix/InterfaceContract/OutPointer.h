#pragma once

#include <Ondrix/InterfaceContract/InterfacePtr.h>
#include <Ondrix/InterfaceContract/Result.h>

namespace Ondrix::InterfaceContract {

// Callee side of an interface out pointer: a null out pointer fails with E_POINTER before the
// operation does anything.
template <class I> void requireOutPointer(I** out) {
    if (out == nullptr)
        throw Exception(E_POINTER_RESULT, "null out pointer");
}

// Callee side of an interface out pointer: releases what it held before and stores the value's
// reference (or null) in it.
template <class I> void handOut(I** out, InterfacePtr<I> value) {
    requireOutPointer(out);
    if (*out != nullptr)
        (*out)->release();
    *out = value.detach();
}

} // namespace Ondrix::InterfaceContract
