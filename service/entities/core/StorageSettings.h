#pragma once

// Settings of the servers that the program names in the entries it seeds. Each is an environment
// variable read when the entries are written (the first start on an empty store); while it is
// unset or empty the placeholder stands. The placeholders end in ".invalid", a name that never
// resolves, so a build that names no server talks to nobody. (The web host of share links is
// the setting ONDRIX_WEB_LINK_HOST, see links/EntityLink.h.)
namespace OndrixService::Settings {

inline constexpr const char* kPrimaryUpdateHostVariable = "ONDRIX_UPDATE_HOST_PRIMARY";
inline constexpr const char* kDefaultPrimaryUpdateHost = "update.invalid";
inline constexpr const char* kSecondaryUpdateHostVariable = "ONDRIX_UPDATE_HOST_SECONDARY";
inline constexpr const char* kDefaultSecondaryUpdateHost = "update1.invalid";
// Both update servers listen on this port, unless a setting names a host with a port of its own
// ("127.0.0.1:40123").
inline constexpr int kUpdateServerPort = 2020;

} // namespace OndrixService::Settings
