// The failure texts of the update client: "UpdateClient:", the message and the qualified name of
// the failing operation, in the headed layout hosts log and show.
#pragma once

#include "Failure/FailureText.h"

#include <stdexcept>
#include <string>

namespace Ondrix::UpdateClient {

[[noreturn]] inline void raiseUpdateClientError(const char* function, const std::string& message) {
    throw std::runtime_error(OndrixFramework::headedFailureText("UpdateClient", message, function));
}

} // namespace Ondrix::UpdateClient
