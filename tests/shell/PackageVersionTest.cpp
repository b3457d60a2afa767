/*
 * Checks that four version numbers become dotted decimal text and back, that malformed texts
 * throw, and that the running package reports the version set by the build.
 */
#include "shell/PackageVersion.h"

#include <gtest/gtest.h>

#include <stdexcept>

using OndrixService::PackageVersion;

TEST(PackageVersion, FourNumbersInDecimalJoinedByDots) {
    struct Case {
        PackageVersion version;
        const char* text;
    };
    // 65535 is the largest number tried here; 65536 is among the refused texts below.
    const Case cases[] = {
        {{1, 2, 3, 4}, "1.2.3.4"},
        {{1, 0, 0, 0}, "1.0.0.0"},
        {{0, 0, 0, 0}, "0.0.0.0"},
        {{10, 200, 3000, 65535}, "10.200.3000.65535"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OndrixService::formatPackageVersion(c.version), c.text);
        // Formatting the parsed value again checks the parser without comparing PackageVersion
        // objects.
        const PackageVersion parsed = OndrixService::parsePackageVersion(c.text);
        EXPECT_EQ(OndrixService::formatPackageVersion(parsed), c.text);
    }
}

TEST(PackageVersion, MalformedTextsAreRefused) {
    for (const char* text :
         {"", "1.2.3", "1.2.3.4.5", "1.2.3.65536", "1..2.3", "a.b.c.d", "1.2.3.4 ", "-1.2.3.4"})
        EXPECT_THROW(OndrixService::parsePackageVersion(text), std::runtime_error) << '"' << text << '"';
}

TEST(PackageVersion, TheRunningPackageIsTheBuild) {
    EXPECT_EQ(OndrixService::packageVersion(), ONDRIX_PACKAGE_VERSION);
}
