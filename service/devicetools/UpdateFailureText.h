#pragma once

#include <string>

namespace OndrixService {

// What the user is told when a request to the update server fails: what failed and where, in
// plain words, read from the update client's failure text (whose full text goes to the log, not
// to the user). request names what was asked for ("the version list"); address is the server's
// address as the storage holds it.
std::string describeUpdateServerFailure(const std::string& request, const std::string& address,
                                        const std::string& libraryText);

// The server's "host:port" as the update client reaches it (port 80 when the address names none).
std::string updateServerPeer(const std::string& address);

} // namespace OndrixService
