// The udev rule's install script: the vendor id it writes (from the argument or the setting,
// normalised to what udev compares), ids it refuses, and removal.

#include "support/TemporaryDataFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = ONDRIX_SOURCE_DIR;
const fs::path kScript = kSource / "packaging/udev/install-udev-rule.sh";
const fs::path kTemplate = kSource / "packaging/udev/70-ondrix-usb.rules";

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class UdevRule : public ::testing::Test {
protected:
    UdevRule() : m_folder(m_temporary.base()) {
        // The fixture redirects the script's output to the temporary folder, so that no test
        // touches the rules of the machine it runs on.
        m_environment.set("ONDRIX_UDEV_RULES_DIR", m_folder.string());
    }

    // Runs the script with one argument (none when empty); answers its exit code and keeps what
    // it printed in m_output.
    int run(std::optional<std::string> argument) {
        std::string command = "bash '" + kScript.string() + "'";
        if (argument) {
            // Through the environment, so the argument reaches the script exactly as written.
            m_environment.set("ONDRIX_TEST_ARGUMENT", *argument);
            // The shell does not parse the value again after expanding it inside double quotes, so
            // "1d6b; touch /tmp/x" arrives as one argument.
            command += " \"$ONDRIX_TEST_ARGUMENT\"";
        }
        // popen reads standard output alone; with errors joined to it, the assertion messages can
        // show why the script refused.
        command += " 2>&1";
        m_output.clear();
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return -1;
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, pipe))
            m_output += chunk;
        const int status = ::pclose(pipe);
        // pclose gives a wait status, not the exit code, so the code has to be extracted. A script
        // ended by a signal gives -1, which no exit code (0 to 255) can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path installed() const { return m_folder / "70-ondrix-usb.rules"; }

    TestSupport::ScopedEnvironment m_environment;
    TestSupport::TemporaryDataFolder m_temporary;
    // Must stay declared after m_temporary, from which it is initialised: members are built in
    // declaration order.
    fs::path m_folder;
    std::string m_output;
};

} // namespace

TEST_F(UdevRule, WritesTheRuleForTheConfiguredVendorId) {
    const std::string rule = readFile(kTemplate);
    // Checked first because the replace below needs the placeholder: find would give npos and
    // replace would throw.
    ASSERT_NE(rule.find("ATTR{idVendor}==\"fffe\", TAG+=\"uaccess\""), std::string::npos);
    struct Case {
        std::optional<std::string> argument;
        const char* setting;
        const char* id;
    };
    // In order: taken as it is; prefix dropped and letters lowered; padded to four digits; the
    // setting used when there is no argument; the argument winning over the setting; and neither
    // given, which leaves the template's own id.
    for (const Case& c : {Case{"1d6b", nullptr, "1d6b"}, Case{"0x1D6B", nullptr, "1d6b"},
                          Case{"ab", nullptr, "00ab"}, Case{std::nullopt, "0X2A1B", "2a1b"},
                          Case{"0001", "2a1b", "0001"}, Case{std::nullopt, nullptr, "fffe"}}) {
        if (c.setting)
            m_environment.set("ONDRIX_USB_VENDOR_ID", c.setting);
        else
            m_environment.unset("ONDRIX_USB_VENDOR_ID");
        ASSERT_EQ(run(c.argument), 0) << c.id << ": " << m_output;
        std::string expected = rule;
        const std::string placeholder = "ATTR{idVendor}==\"fffe\"";
        expected.replace(expected.find(placeholder), placeholder.size(),
                         std::string("ATTR{idVendor}==\"") + c.id + "\"");
        EXPECT_EQ(readFile(installed()), expected) << c.id;
        // The mask keeps all mode bits, so the file must be exactly rw-r--r--; one extra bit
        // fails.
        EXPECT_EQ(fs::status(installed()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
    }
}

TEST_F(UdevRule, RefusesAnythingButAHexadecimalId) {
    // Wrong length, wrong digits, a bare prefix, and text that would carry meaning in a rule or a
    // shell: each must give exit code 2 and leave no rule.
    for (const char* bad :
         {"12345", "xyz", "0x", "12 34", "1d6b\", RUN+=\"/bin/sh", "1d6b; touch /tmp/x", "-1", "$(id)"}) {
        EXPECT_EQ(run(std::string(bad)), 2) << bad << ": " << m_output;
        EXPECT_FALSE(fs::exists(installed())) << bad;
    }
    // The setting has to pass the same check as the argument.
    m_environment.set("ONDRIX_USB_VENDOR_ID", "1d6b\"");
    EXPECT_EQ(run(std::nullopt), 2);
    EXPECT_TRUE(fs::is_empty(m_folder)) << "no temporary file is left behind";
}

TEST_F(UdevRule, RemovesTheRule) {
    ASSERT_EQ(run(std::string("1d6b")), 0) << m_output;
    ASSERT_TRUE(fs::exists(installed()));
    EXPECT_EQ(run(std::string("--remove")), 0);
    EXPECT_FALSE(fs::exists(installed()));
    EXPECT_EQ(run(std::string("--remove")), 0) << "removing twice is fine";
}
