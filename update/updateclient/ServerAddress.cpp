/*
 * Cuts the address from left to right, each step searching what the step before it left over.
 */
#include "ServerAddress.h"

namespace Ondrix::UpdateClient {

ServerAddress splitServerAddress(const std::string& address) {
    ServerAddress parts;
    std::string rest;
    const size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string::npos) {
        parts.scheme = "http";
        rest = address;
    } else {
        parts.scheme = address.substr(0, schemeEnd);
        rest = address.substr(schemeEnd + 3);
    }
    // This must come before the slash search: "host#a/b" is then cut to "host" and gets the path
    // "/", where the other order would take "/b" as the path.
    const size_t fragment = rest.find('#');
    if (fragment != std::string::npos)
        rest.erase(fragment);
    std::string hostPart;
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) {
        hostPart = rest;
        parts.path = "/";
    } else {
        hostPart = rest.substr(0, slash);
        parts.path = rest.substr(slash);
    }
    // The path is already cut off, so a colon in it does no harm: "h:8080/a:b" gives the port
    // "8080".
    const size_t colon = hostPart.find(':');
    if (colon == std::string::npos) {
        parts.host = hostPart;
        parts.port = "80";
    } else {
        parts.host = hostPart.substr(0, colon);
        parts.port = hostPart.substr(colon + 1);
    }
    return parts;
}

} // namespace Ondrix::UpdateClient
