// The failure texts of the update client: "UpdateClient:", the message and the qualified name of
// the failing operation, in the layout hosts log and show.
#pragma once

#include <stdexcept>
#include <string>

namespace Ondrix::UpdateClient {

inline std::string updateClientErrorText(const std::string& message, const char* function) {
    return "UpdateClient:\n\tmessage: " + message + "\n\tfunction: " + function;
}

[[noreturn]] inline void raiseUpdateClientError(const char* function, const std::string& message) {
    throw std::runtime_error(updateClientErrorText(message, function));
}

} // namespace Ondrix::UpdateClient
