/*
 * Converts between four 16-bit numbers and their dotted text. The parser reads strictly from left
 * to right and throws at the first departure from the form. The running version is parsed from
 * ONDRIX_PACKAGE_VERSION at each call, so a malformed build value shows up as an exception at run
 * time.
 */
#include "shell/PackageVersion.h"

#include <sstream>
#include <stdexcept>

namespace OndrixService {

std::string formatPackageVersion(const PackageVersion& version) {
    std::ostringstream text;
    text << version.majorNumber << '.' << version.minorNumber << '.' << version.buildNumber << '.'
         << version.revisionNumber;
    return text.str();
}

PackageVersion parsePackageVersion(std::string_view text) {
    uint16_t numbers[4] = {0, 0, 0, 0};
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != '.')
                throw std::runtime_error("The package version cannot be read: " + std::string(text));
            ++at;
        }
        uint32_t value = 0;
        size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + static_cast<uint32_t>(text[at] - '0');
            // Checked after every digit, so value never exceeds 655359 and cannot overflow:
            // "65536" throws at its last digit.
            if (value > 0xFFFF)
                throw std::runtime_error("The package version cannot be read: " + std::string(text));
            ++at;
            ++digits;
        }
        // Rejects empty text and gaps such as "1..2.3".
        if (digits == 0)
            throw std::runtime_error("The package version cannot be read: " + std::string(text));
        numbers[i] = static_cast<uint16_t>(value);
    }
    // Rejects a tail, such as the ".5" of "1.2.3.4.5".
    if (at != text.size())
        throw std::runtime_error("The package version cannot be read: " + std::string(text));
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

PackageVersion currentPackageVersion() {
    return parsePackageVersion(ONDRIX_PACKAGE_VERSION);
}

std::string packageVersion() {
    return formatPackageVersion(currentPackageVersion());
}

} // namespace OndrixService
