#pragma once

namespace OndrixService {

// True when a session bus can be reached without starting one: its address is in the
// environment, or the user's runtime folder holds the bus socket.
bool sessionBusExists();

// Where no session bus exists, the bus library asked for one (by Qt's accessibility bridge, or
// the toasts) starts a bus of its own that outlives the program. This names the address where the
// user's bus would be instead, so asking fails to connect and starts nothing. Call before
// anything in the process touches D-Bus; an existing bus is left as it is.
void keepFromStartingSessionBus();

} // namespace OndrixService
