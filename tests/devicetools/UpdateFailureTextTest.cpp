// The plain words for the update client's failures: each of the client's failure texts, in its
// headed layout with the failing function, gives what failed and where, and never the function.
#include "devicetools/UpdateFailureText.h"

#include "Failure/FailureText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using OndrixService::describeUpdateServerFailure;
using OndrixService::updateServerPeer;

// Wraps a bare client message in the headed layout with a function name holding "::", so each case
// is fed what the client really produces and the "::" check has something to catch.
std::string clientText(const std::string& message) {
    return OndrixFramework::headedFailureText("UpdateClient", message,
                                              "Ondrix::UpdateClient::Connection::sendRequest");
}

TEST(UpdateFailureText, EachFailureSaysWhatFailedAndWhere) {
    // The message is the client's bare text, before clientText adds the heading. The text is
    // compared whole, so a change of wording has to be made here too.
    struct Case {
        const char* name;
        std::string address;
        std::string message;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"no address", "", "Update Server error: empty URL",
         "No update server is chosen: choose one on the developers page"},
        {"https", "https://a.example", "Send request error: Only HTTP scheme is supported",
         "The update server address https://a.example is not an http:// address"},
        {"unknown host", "http://update.invalid:2020",
         "Send request error: Failed to get address info of update.invalid: Name or service not known",
         "The update server update.invalid could not be found"},
        {"refused", "127.0.0.1:2020", "Send request error: Failed to connect to 127.0.0.1:2020",
         "The update server 127.0.0.1:2020 refused the connection"},
        {"request not taken", "http://a.example", "Send request error: Failed to send data to a.example:80",
         "The update server a.example:80 did not take the request for the version list"},
        {"no whole reply", "http://h:1/base",
         "Send request error: Failed to read data from h:1: no whole reply within 180000 ms",
         "The update server h:1 did not answer in time for the version list"},
        {"silent", "h:1",
         "Send request error: Failed to read data from h:1: nothing received within 30000 ms",
         "The update server h:1 did not answer in time for the version list"},
        {"cut off", "h:1", "Send request error: Connection closed before the reply was complete",
         "The update server h:1 broke off its answer for the version list"},
        {"too large", "h:1", "Send request error: Reply body exceeds 1048576 bytes",
         "The update server h:1 sent an answer too large for the version list"},
        {"404", "h:1", "HTTP error: 404", "The update server answered 404 for the version list"},
        {"redirect", "h:1", "HTTP error: 302",
         "The update server answered 302 for the version list (a redirect, which is not followed)"},
        {"refused by the server", "h:1", "Update Server error: status_msg: Unknown device",
         "The update server refused the version list: Unknown device"},
        {"compressed", "h:1",
         "Update Server returned the reply in content coding gzip, which the client does not accept.",
         "The update server h:1 sent a compressed answer for the version list, which is not read"},
        {"no status line", "h:1", "Update Server returned bad response.",
         "The update server h:1 gave no usable answer for the version list"},
    };
    for (const Case& c : cases) {
        // The rows share the same checks, so the name is what tells a reader which row failed.
        SCOPED_TRACE(c.name);
        const std::string text =
            describeUpdateServerFailure("the version list", c.address, clientText(c.message));
        EXPECT_EQ(text, c.text);
        // No expected text contains "::", so a hit means the function name leaked through. The
        // check above does not stop the test, so this one still reports on its own.
        EXPECT_EQ(text.find("::"), std::string::npos);
    }
}

TEST(UpdateFailureText, ThePeerIsTheHostAndPortTheClientReaches) {
    // An address without a scheme is accepted and keeps its port.
    EXPECT_EQ(updateServerPeer("127.0.0.1:2020"), "127.0.0.1:2020");
    // A missing port becomes 80, and the path is dropped.
    EXPECT_EQ(updateServerPeer("http://a.example/base/"), "a.example:80");
    // A fragment directly after the port must not end up in it.
    EXPECT_EQ(updateServerPeer("http://a.example:8080#x"), "a.example:8080");
}

} // namespace
