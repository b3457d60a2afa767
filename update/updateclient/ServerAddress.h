// The update server's address, with the operation's path appended, cut into its parts.
#pragma once

#include <string>

namespace Ondrix::UpdateClient {

struct ServerAddress {
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;
};

// No percent-decoding and no check: an unusable part shows when the request is made.
//  - the scheme is what stands before the first "://", "http" without one;
//  - a "#" and everything after it is dropped;
//  - the path starts at the first "/" ("/" when there is none);
//  - the port follows the first ":" of the host part ("80" when there is none).
ServerAddress splitServerAddress(const std::string& address);

} // namespace Ondrix::UpdateClient
