// The failure texts of the update client: "UpdateClient:", the message and the qualified name of
// the failing operation, in the headed layout hosts log and show.
#pragma once

#include "Failure/FailureText.h"
#include "Log/Log.h"

#include <stdexcept>
#include <string>

namespace Ondrix::UpdateClient {

// Every failure of the update client is raised here, so here it is logged: the host may only show
// a failed state. The message names the server's address at most, never a request's fields.
[[noreturn]] inline void raiseUpdateClientError(const char* function, const std::string& message) {
    OndrixFramework::Log::warning("updateclient", message + " in " + function);
    throw std::runtime_error(OndrixFramework::headedFailureText("UpdateClient", message, function));
}

} // namespace Ondrix::UpdateClient
