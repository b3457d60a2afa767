// The two failure layouts that hosts log and parse, written byte for byte, and the message read
// back out of either.

#include <Failure/FailureText.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace OndrixFramework;

TEST(FailureText, ExceptionLayoutNamesThePlaceThenTheMessage) {
    EXPECT_EQ(
        failureText("usb/UsbDevice.cpp", "OndrixUsbLibrary::UsbDevice::UsbDevice", 57, "Device not found."),
        "Exception:\n\tfile: usb/UsbDevice.cpp\n\tfunction: OndrixUsbLibrary::UsbDevice::UsbDevice\n\tline: "
        "57\n\tmessage: Device not found.");
}

TEST(FailureText, HeadedLayoutNamesTheMessageThenTheFunction) {
    EXPECT_EQ(
        headedFailureText("UpdateClient", "Server answered 404", "Ondrix::UpdateClient::Connection::post"),
        "UpdateClient:\n\tmessage: Server answered 404\n\tfunction: Ondrix::UpdateClient::Connection::post");
}

TEST(FailureText, TheMessageIsReadBackFromEitherLayout) {
    struct Case {
        const char* name;
        std::string text;
        std::string_view message;
    };
    const Case cases[] = {
        {"exception layout", failureText("a.cpp", "f", 1, "LIBUSB_ERROR_ACCESS"), "LIBUSB_ERROR_ACCESS"},
        {"headed layout", headedFailureText("UpdateClient", "Bad reply", "Connection::post"), "Bad reply"},
        // The exception layout ends with its message, so whatever the message holds stays in it.
        {"exception message with field-like lines",
         failureText("a.cpp", "f", 1, "first\n\tfunction: g\nlast"), "first\n\tfunction: g\nlast"},
        {"empty exception message", failureText("a.cpp", "f", 1, ""), ""},
        {"empty headed message", headedFailureText("UpdateClient", "", "Connection::post"), ""},
        {"multi-line headed message", headedFailureText("UpdateClient", "one\ntwo", "f"), "one\ntwo"},
        {"a text in neither layout", "stoi argument out of range", "stoi argument out of range"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureMessage(c.text), c.message) << c.name;
}
