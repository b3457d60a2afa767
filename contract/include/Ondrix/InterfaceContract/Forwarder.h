#pragma once

namespace Ondrix::InterfaceContract::Details {

// Forwarder<I, Core> implements the operations that interface I adds to its base by calling the
// implementation object's method of the same name and arguments, each wrapped so that any
// exception becomes a result code. Every interface header specialises it next to the interface;
// the specialisation derives from its base interface's Forwarder, so a patch's table lays out the
// base slots first. Core derives from the most derived interface and provides call().
template <class I, class Core> struct Forwarder;

} // namespace Ondrix::InterfaceContract::Details
