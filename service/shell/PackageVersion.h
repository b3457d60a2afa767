#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace OndrixService {

// The package identity's version: four 16-bit numbers.
struct PackageVersion {
    uint16_t majorNumber;
    uint16_t minorNumber;
    uint16_t buildNumber;
    uint16_t revisionNumber;
};

// "major.minor.build.revision" in decimal without leading zeros.
std::string formatPackageVersion(const PackageVersion& version);

// Reads "a.b.c.d" with each number in 0..65535; throws std::runtime_error otherwise.
PackageVersion parsePackageVersion(std::string_view text);

// The running package's version. On Linux the package is the build, so its version is the
// project version the program was built with.
PackageVersion currentPackageVersion();

// The text published to QML as "appVersion".
std::string packageVersion();

} // namespace OndrixService
