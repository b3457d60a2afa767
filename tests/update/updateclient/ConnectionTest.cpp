// The update client's requests and reply checks against the fake update server on an ephemeral
// loopback port: the bytes on the wire, the server address, the reply framing and the judging of
// replies and bodies.
#include "support/FakeUpdateServer.h"
#include "support/HangGuard.h"
#include "support/ThrownText.h"
#include <Log/Log.h>
#include <updateclient/Connection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace Ondrix::UpdateClient;
using namespace Ondrix::TestSupport;
using Clock = std::chrono::steady_clock;
using TestSupport::thrownText;

namespace {

// The client puts the qualified name of the raising function into its error text. These names are
// compared letter for letter, so renaming a client function or moving it to another namespace
// means changing them here too.
const char* const kSendRequest = "Ondrix::UpdateClient::Connection::sendRequest";
const char* const kJudge = "Ondrix::UpdateClient::Connection::isOperationSuccessful";
const char* const kBeginBuild = "Ondrix::UpdateClient::Connection::beginDeviceImageBuild";
const char* const kBuildStatus = "Ondrix::UpdateClient::Connection::getDeviceImageBuildStatus";

// Builds the client's whole error text, without a line end after the function. Comparing against
// it checks both what failed and which function raised it.
std::string layout(const std::string& message, const char* function) {
    return "UpdateClient:\n\tmessage: " + message + "\n\tfunction: " + function;
}

// Turns a body into a string that a failed comparison can print. The range constructor keeps zero
// bytes, where one taking a C string would stop at the first.
std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Spells out the whole request, so a header that is added, dropped or moved fails the comparison.
// The host is passed without its port, and Content-Length counts the body after percent-encoding:
// "buildSessionIdentifier=id" gives 25.
std::string request(const std::string& path, const std::string& host, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nHost: " + host +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// googletest makes a new fixture for each test, so the recorded requests, the reply shape and the
// limits start afresh. A test shapes the server's reply, sets limits where it needs them, and then
// makes a connection and calls it.
class ConnectionTest : public ::testing::Test {
protected:
    // The port is picked at start, so this has to come before anything asks for the server's
    // address or port.
    void SetUp() override { server.start(); }

    // Makes a new client on each call from the limits as they are then. Tests that change the
    // limits do so before calling this.
    Connection connection() { return Connection(server.url(), limits); }
    // Gives an empty string when nothing was received, so the comparison fails with a readable
    // message instead of calling back() on an empty vector, which is undefined.
    std::string lastRaw() {
        const auto requests = server.requests();
        return requests.empty() ? std::string() : requests.back().raw;
    }

    FakeUpdateServer server;
    HttpLimits limits;
};

} // namespace

TEST_F(ConnectionTest, WireBytesOfEachRequest) {
    struct Case {
        const char* name;
        std::function<void(Connection&)> call;
        std::string path;
        std::string body;
    };
    // The body lists its fields by name in alphabetical order, whatever the order of the
    // arguments: the hardware name is passed first, yet firmwareName leads. A space becomes %20,
    // not "+", and empty fields are sent with nothing after the "=". In the stray-byte case \x80
    // and \xff vanish while the whole sequences around them stay. A hex escape in C++ takes in
    // each hex digit that follows it, so a letter from a to f must not come right after one.
    const Case cases[] = {
        {"version list", [](Connection& c) { c.getDeviceImageVersionList("A B", "1", "fw/x", "S"); },
         "/getDeviceImageVersionList",
         "firmwareName=fw%2Fx&hardwareName=A%20B&hardwareVersion=1&serialNumber=S"},
        {"build", [](Connection& c) { c.beginDeviceImageBuild("A B", "1", "fw/x", "2.0 rc", "S"); },
         "/beginDeviceImageBuild",
         "deviceImageVersion=2.0%20rc&firmwareName=fw%2Fx&hardwareName=A%20B&hardwareVersion=1&serialNumber="
         "S"},
        {"build status", [](Connection& c) { c.getDeviceImageBuildStatus("0a1b-2c"); },
         "/getDeviceImageBuildStatus", "buildSessionIdentifier=0a1b-2c"},
        {"image", [](Connection& c) { c.getDeviceImage("id"); }, "/getDeviceImage",
         "buildSessionIdentifier=id"},
        {"UTF-8 and stray bytes",
         [](Connection& c) { c.getDeviceImageVersionList("Gr\xc3\xa4t\x80", "\xe2\x82\xac", "", "\xff#&="); },
         "/getDeviceImageVersionList",
         "firmwareName=&hardwareName=Gr%C3%A4t&hardwareVersion=%E2%82%AC&serialNumber=%23%26%3D"},
        {"empty texts", [](Connection& c) { c.getDeviceImageVersionList("", "", "", ""); },
         "/getDeviceImageVersionList", "firmwareName=&hardwareName=&hardwareVersion=&serialNumber="},
    };
    for (const Case& c : cases) {
        Connection client = connection();
        try {
            c.call(client);
        } catch (const std::exception&) {
            // The replies are judged elsewhere; here only what was sent counts.
        }
        // The last request is this case's own only if the call sent one. The count after the loop
        // catches a call that sent nothing or sent twice.
        EXPECT_EQ(lastRaw(), request(c.path, "127.0.0.1", c.body)) << c.name;
    }
    // The server reads back what the client meant, less the bytes that start no UTF-8 sequence.
    const auto requests = server.requests();
    // This has to stop the test on failure, because the lines below index the list. Index 4 is the
    // case with UTF-8 and stray bytes, so a case inserted before it shifts the index.
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_EQ(requests[4].form.at("hardwareName"), "Gr\xc3\xa4t");
    EXPECT_EQ(requests[4].form.at("serialNumber"), "#&=");
}

TEST_F(ConnectionTest, ServerAddressForms) {
    const std::string port = std::to_string(server.port());
    // Starts a second server only to learn a port, then lets it go at the end of the lambda. The
    // fixture's server is running meanwhile, so the two ports differ, and nothing of this test
    // listens on the returned one.
    const int32_t closedPort = [] {
        FakeUpdateServer closed;
        closed.start();
        return closed.port();
    }();
    struct Case {
        std::string address;
        std::string failure;     // empty: the request succeeds; else the message the failure holds
        std::string requestLine; // empty: nothing reaches the server
        std::string host;
    };
    const Case cases[] = {
        {"127.0.0.1:" + port, "", "POST /getDeviceImageVersionList HTTP/1.1", "127.0.0.1"},
        {"http://127.0.0.1:" + port, "", "POST /getDeviceImageVersionList HTTP/1.1", "127.0.0.1"},
        {"http://localhost:" + port, "", "POST /getDeviceImageVersionList HTTP/1.1", "localhost"},
        {"http://127.0.0.1:" + port + "/api/v1", "HTTP error: 404",
         "POST /api/v1/getDeviceImageVersionList HTTP/1.1", "127.0.0.1"},
        // "#" cuts the operation's path off too: the request goes to "/".
        {"http://127.0.0.1:" + port + "#x", "HTTP error: 404", "POST / HTTP/1.1", "127.0.0.1"},
        {"https://127.0.0.1:" + port, "Send request error: Only HTTP scheme is supported", "", ""},
        {"HTTP://127.0.0.1:" + port, "Send request error: Only HTTP scheme is supported", "", ""},
        {"http://127.0.0.1:" + std::to_string(closedPort),
         "Send request error: Failed to connect to 127.0.0.1:" + std::to_string(closedPort), "", ""},
        {"http://127.0.0.1:notaport", "Send request error: Failed to get address info of 127.0.0.1", "", ""},
    };
    for (const Case& c : cases) {
        // The server keeps the requests of earlier cases, so each case is judged by how much the
        // count grows.
        const size_t before = server.requests().size();
        // The connection is made inside the lambda, so an exception from its constructor is caught
        // as well as one from the request.
        const std::string failure = thrownText([&] {
            Connection(c.address, limits)
                .getDeviceImageVersionList("OndrixTracker", "2.1", "OndrixTrackerFw", "S");
        });
        if (c.failure.empty()) {
            EXPECT_EQ(failure, "(no failure)") << c.address;
        } else {
            // Searching backwards from position 0 tests only for a prefix. The client may add a
            // reason after the expected message, so the function line is looked for separately
            // rather than comparing the whole text.
            EXPECT_EQ(failure.rfind("UpdateClient:\n\tmessage: " + c.failure, 0), 0u) << failure;
            EXPECT_NE(failure.find(std::string("\n\tfunction: ") + kSendRequest), std::string::npos)
                << failure;
        }
        const auto requests = server.requests();
        // These addresses fail before a byte is sent. The loop moves on here because the last
        // recorded request, if there is one, belongs to an earlier case.
        if (c.requestLine.empty()) {
            EXPECT_EQ(requests.size(), before) << c.address;
            continue;
        }
        // Stops the test if the request did not arrive, since back() would then give an earlier
        // case's request or read an empty list.
        ASSERT_EQ(requests.size(), before + 1) << c.address;
        EXPECT_EQ(requests.back().raw.substr(0, requests.back().raw.find("\r\n")), c.requestLine)
            << c.address;
        // Index 1 is the second header line, after Content-Type, in the order that request()
        // spells out.
        EXPECT_EQ(requests.back().headerLines.at(1), "Host: " + c.host) << c.address;
    }
    // An empty address is refused by the constructor, not on the first request, so the text names
    // the constructor and lacks the "Send request error" prefix.
    EXPECT_EQ(thrownText([&] { Connection("", limits); }),
              layout("Update Server error: empty URL", "Ondrix::UpdateClient::Connection::Connection"));
}

TEST_F(ConnectionTest, ReplyFraming) {
    // The letters repeat every 26 bytes and the chunks below hold 7, so neighbouring chunks differ
    // and a lost, doubled or swapped one shows up. 300 bytes make 42 full chunks and a last one of
    // 6.
    std::string payload;
    for (int i = 0; i < 300; ++i)
        payload += static_cast<char>('a' + i % 26);
    // Every reply here ends by its framing or by the server's close; the transfer time-out is the
    // hang guard, which a reader that missed the end would wait out.
    limits.transferTimeoutMs =
        static_cast<int32_t>(std::chrono::milliseconds(TestSupport::kHangGuard).count());
    struct Case {
        const char* name;
        std::function<void(ReplyShape&)> shape;
        std::string failure; // empty: the body arrives whole
    };
    using Framing = ReplyShape::Framing;
    // The first group has to deliver the payload whole, the second has to fail with the exact
    // text. Keeping the connection open takes away the close as a hint, so the reader must find
    // the end from the length or the zero chunk.
    const Case cases[] = {
        {"length", [](ReplyShape&) {}, ""},
        {"length, connection kept open", [](ReplyShape& s) { s.keepOpen = true; }, ""},
        {"chunked, zero chunk while the connection stays open",
         [](ReplyShape& s) {
             s.framing = Framing::Chunked;
             s.chunkBytes = 7;
             s.keepOpen = true;
         },
         ""},
        {"read to close", [](ReplyShape& s) { s.framing = Framing::ReadToClose; }, ""},
        {"lower-case length, kept open",
         [](ReplyShape& s) {
             // Header names do not depend on case in HTTP. A reader that missed this length would
             // have only the close to go by, and the close does not come.
             s.lowerCaseNames = true;
             s.keepOpen = true;
         },
         ""},
        {"lower-case chunked, kept open",
         [](ReplyShape& s) {
             s.lowerCaseNames = true;
             s.framing = Framing::Chunked;
             s.keepOpen = true;
         },
         ""},
        {"bytes after a length body",
         [](ReplyShape& s) {
             // These bytes come after the 300 that Content-Length announces and must not end up in
             // the body.
             s.afterBody = "TRAILING GARBAGE";
             s.keepOpen = true;
         },
         ""},
        {"bytes after the zero chunk",
         [](ReplyShape& s) {
             s.framing = Framing::Chunked;
             // This is a well-formed chunk with its own zero chunk. A reader that went on past the
             // first zero chunk would add "extra" to the body.
             s.afterBody = "5\r\nextra\r\n0\r\n\r\n";
         },
         ""},
        {"closed before the length", [](ReplyShape& s) { s.cutEnd = 10; },
         "Send request error: Connection closed before the reply was complete"},
        {"closed before the zero chunk",
         [](ReplyShape& s) {
             s.framing = Framing::Chunked;
             // The five bytes cut are the zero chunk itself, "0\r\n\r\n". All 300 data bytes
             // arrive, yet the reply fails, because without that chunk the client cannot know that
             // it has everything.
             s.cutEnd = 5;
         },
         "Send request error: Connection closed before the reply was complete"},
        {"closed inside the headers", [](ReplyShape& s) { s.cutEnd = 300 + 3; },
         "Send request error: Connection closed before the reply was complete"},
        {"negative length", [](ReplyShape& s) { s.contentLength = "-5"; },
         "Send request error: Invalid Content-Length: -5"},
        {"length out of range", [](ReplyShape& s) { s.contentLength = "99999999999"; },
         "Send request error: stoi argument out of range"},
        {"huge length", [](ReplyShape& s) { s.contentLength = "2147483647"; },
         "Send request error: Reply body exceeds 1048576 bytes"},
        {"huge chunk",
         [](ReplyShape& s) {
             s.framing = Framing::Chunked;
             // The size is 2147483647 in hex, but the server sends only the payload and closes.
             // The bound must therefore be judged from the size line: waiting for the data would
             // end in "Connection closed" instead. The huge Content-Length above works the same
             // way.
             s.firstChunkSize = "7fffffff";
         },
         "Send request error: Reply body exceeds 1048576 bytes"},
    };
    for (const Case& c : cases) {
        // A new shape for each case keeps one case's settings from reaching the next.
        ReplyShape shape;
        shape.body = payload;
        c.shape(shape);
        server.setReplyShape(shape);
        const auto started = Clock::now();
        std::string failure;
        std::vector<uint8_t> body;
        try {
            // Calls sendRequest directly to get the raw body. The public operations would go on to
            // judge status_msg and parse the payload, which is neither a version list nor an
            // identifier.
            body = connection().sendRequest("/getDeviceImageVersionList", {}, HttpLimits::kMaxReplyBodyBytes);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        // The server keeps some connections open: a reader that waited for the close instead of
        // the reply's end would wait out the transfer time-out.
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(limits.transferTimeoutMs)) << c.name;
        if (c.failure.empty()) {
            EXPECT_EQ(failure, "") << c.name;
            EXPECT_EQ(text(body), payload) << c.name;
        } else {
            EXPECT_EQ(failure, layout(c.failure, kSendRequest)) << c.name;
        }
    }
}

// Two bounds limit a wait: the transfer time-out and the deadline for the request. Each case makes
// one short and the other 60 seconds, so the time taken shows which of them ended the request.
TEST_F(ConnectionTest, SilentServersFailWithinTheirBound) {
    struct Case {
        const char* name;
        int32_t transferMs;
        int32_t deadlineMs;
        std::function<void(ReplyShape&)> shape;
    };
    const Case cases[] = {
        {"no answer, receive bound", 300, 60000, [](ReplyShape& s) { s.silent = true; }},
        {"no answer, request deadline", 60000, 400, [](ReplyShape& s) { s.silent = true; }},
        {"read to close, never closed", 300, 60000,
         [](ReplyShape& s) {
             // The data arrives in full, but with this framing only the close marks its end. As
             // that does not come, the client must fail rather than return what it has.
             s.framing = ReplyShape::Framing::ReadToClose;
             s.keepOpen = true;
         }},
        {"short body, never closed", 300, 60000,
         [](ReplyShape& s) {
             // Four bytes of the announced length are held back while the connection stays open,
             // so the client waits for data that does not come.
             s.cutEnd = 4;
             s.keepOpen = true;
         }},
    };
    for (const Case& c : cases) {
        ReplyShape shape;
        c.shape(shape);
        server.setReplyShape(shape);
        // The fixture's limits are overwritten for each case and must be set before connection()
        // is called below.
        limits.transferTimeoutMs = c.transferMs;
        limits.requestDeadlineMs = c.deadlineMs;
        const auto started = Clock::now();
        const std::string failure = thrownText(
            [&] { connection().getDeviceImageVersionList("OndrixTracker", "2.1", "OndrixTrackerFw", "S"); });
        // The short bound ends it, not the long one.
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(std::max(c.transferMs, c.deadlineMs)))
            << c.name;
        const std::string expected = layout(
            "Send request error: Failed to read data from 127.0.0.1:" + std::to_string(server.port()) + ": ",
            kSendRequest);
        // Both texts are cut where the expected one reaches its function line. The reason for the
        // failed read follows there in the client's text, and neither it nor the function is
        // compared.
        EXPECT_EQ(failure.substr(0, expected.find("\n\tfunction")),
                  expected.substr(0, expected.find("\n\tfunction")))
            << c.name << ": " << failure;
    }
}

TEST_F(ConnectionTest, ImagesMayBeLargerThanOtherReplies) {
    // The 500-byte body below lies between the two bounds, so the same reply passes as an image
    // and fails as a build status. This shows that each operation uses its own bound.
    limits.maxReplyBodyBytes = 100;
    limits.maxImageBodyBytes = 1000;
    ReplyShape shape;
    shape.body = std::string(500, 'i');
    shape.statusMessage = "success";
    server.setReplyShape(shape);
    EXPECT_EQ(text(connection().getDeviceImage("id")), std::string(500, 'i'));
    EXPECT_EQ(thrownText([&] { connection().getDeviceImageBuildStatus("id"); }),
              layout("Send request error: Reply body exceeds 100 bytes", kSendRequest));
    // One byte over the image bound is enough to fail.
    shape.body = std::string(1001, 'i');
    server.setReplyShape(shape);
    EXPECT_EQ(thrownText([&] { connection().getDeviceImage("id"); }),
              layout("Send request error: Reply body exceeds 1000 bytes", kSendRequest));
}

// A chunked reply is held to its bound as sent. One-byte chunks behind 100-byte extensions end at
// the bound; counting the data alone, a server could stretch a reply a hundredfold, up to the
// request's deadline.
TEST_F(ConnectionTest, ChunkLinesCountTowardTheBodyBound) {
    // A one-byte chunk takes 6 bytes on the wire, "1\r\n", the byte and "\r\n", so 500 of them and
    // the zero chunk come to 3005 and fit. With the 100-byte extension each takes 106, 53000 in
    // all, and the bound is passed at about the 95th chunk. The data alone is 500 bytes in both
    // cases.
    limits.maxImageBodyBytes = 10000;
    struct Case {
        const char* name;
        std::string extension;
        std::string failure; // empty: the body arrives whole
    };
    const Case cases[] = {
        {"one-byte chunks", "", ""},
        {"one-byte chunks with 100-byte extensions", ";" + std::string(95, 'e') + "=abc",
         "Send request error: Reply body exceeds 10000 bytes"},
    };
    for (const Case& c : cases) {
        ReplyShape shape;
        shape.body = std::string(500, 'i');
        shape.statusMessage = "success";
        shape.framing = ReplyShape::Framing::Chunked;
        shape.chunkBytes = 1;
        shape.chunkExtension = c.extension;
        server.setReplyShape(shape);
        if (c.failure.empty())
            EXPECT_EQ(text(connection().getDeviceImage("id")), std::string(500, 'i')) << c.name;
        else
            EXPECT_EQ(thrownText([&] { connection().getDeviceImage("id"); }), layout(c.failure, kSendRequest))
                << c.name;
    }
}

TEST_F(ConnectionTest, JudgingTheReply) {
    struct Case {
        const char* name;
        std::function<void(ReplyShape&)> shape;
        std::string message;
        const char* function;
    };
    // The checks run in order: the HTTP status, then whether a status_msg line exists, then what
    // it says. The first two are raised by sendRequest, the last by isOperationSuccessful, hence
    // the function column. The message must be exactly "success": a capital letter or a trailing
    // space makes it a failure, and the error repeats the line as received.
    const Case cases[] = {
        {"404 whatever its headers", [](ReplyShape& s) { s.status = 404; }, "HTTP error: 404", kSendRequest},
        {"500", [](ReplyShape& s) { s.status = 500; }, "HTTP error: 500", kSendRequest},
        {"no status_msg", [](ReplyShape& s) { s.omitStatusMessage = true; },
         "Update Server returned bad response.", kSendRequest},
        {"capital Success", [](ReplyShape& s) { s.statusMessage = "Success"; },
         "Update Server error: status_msg: Success", kJudge},
        {"another message", [](ReplyShape& s) { s.statusMessage = "device unknown"; },
         "Update Server error: status_msg: device unknown", kJudge},
        {"only the first status_msg line counts",
         [](ReplyShape& s) {
             s.omitStatusMessage = true;
             // The client takes the first header line that contains "status_msg" anywhere, even
             // inside another name. The proper line after it is not looked at, so the reply fails.
             s.extraHeaderLines = {"x-status_msg-note: success", "status_msg: success"};
         },
         "Update Server error: x-status_msg-note: success", kJudge},
        {"a trailing space", [](ReplyShape& s) { s.statusMessage = "success "; },
         "Update Server error: status_msg: success ", kJudge},
    };
    for (const Case& c : cases) {
        ReplyShape shape;
        c.shape(shape);
        server.setReplyShape(shape);
        EXPECT_EQ(thrownText([&] {
                      connection().getDeviceImageVersionList("OndrixTracker", "2.1", "OndrixTrackerFw", "S");
                  }),
                  layout(c.message, c.function))
            << c.name;
    }
    // The reverse of the case above: the reply's own success line comes first, so the failure line
    // added after it changes nothing. The two versions are the fake server's default list.
    ReplyShape repeated;
    repeated.extraHeaderLines = {"status_msg: failure"};
    server.setReplyShape(repeated);
    EXPECT_EQ(connection().getDeviceImageVersionList("OndrixTracker", "2.1", "OndrixTrackerFw", "S"),
              (std::vector<std::string>{"7.4.2", "7.5.0"}));
}

// The host only shows that a call failed: each failure is logged where it is raised, once, at
// warning, as its message and function; the request's fields stay out of the log.
TEST_F(ConnectionTest, EachFailureIsLoggedAsAWarning) {
    std::vector<std::string> lines;
    // The callback is static, so it outlives this test unless it is taken away. The views are
    // copied into strings because the text behind them need not last beyond the call.
    OndrixFramework::Log::setCallback(
        [&](OndrixFramework::Log::Level level, std::string_view name, std::string_view text) {
            lines.push_back(std::string(OndrixFramework::Log::levelName(level)) + "|" + std::string(name) +
                            "|" + std::string(text));
        });
    ReplyShape notFound;
    notFound.status = 404;
    server.setReplyShape(notFound);
    // The names and the serial number all hold the word "Field", so one search at the end finds
    // any of them in the log.
    EXPECT_NE(thrownText([&] {
                  connection().getDeviceImageVersionList("HardwareNameField", "2.1", "FirmwareField",
                                                         "SerialField");
              }),
              "(no failure)");
    EXPECT_NE(thrownText([&] { (void)Connection(std::string(), limits); }), "(no failure)");
    // Must run before the vector goes away, because the callback holds a reference to it. The
    // checks above are EXPECT for the same reason: an ASSERT would leave the test early with the
    // callback still set.
    OndrixFramework::Log::setCallback({});
    // Comparing the whole list also shows that each failure is logged once, with no line from
    // another level in between.
    EXPECT_EQ(lines, (std::vector<std::string>{"warning|updateclient|HTTP error: 404 in " +
                                                   std::string(kSendRequest),
                                               "warning|updateclient|Update Server error: empty URL in "
                                               "Ondrix::UpdateClient::Connection::Connection"}));
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("Field"), std::string::npos) << line;
}

// The request asks for no content coding, so the bytes of a server that compresses anyway are no
// answer: such a reply fails naming its coding, with every framing. A failing status or status_msg
// says more about the reply and is reported first.
TEST_F(ConnectionTest, ContentCodingsNotAskedForAreRefused) {
    const auto refused = [](const std::string& codings) {
        return "Update Server returned the reply in content coding " + codings +
               ", which the client does not accept.";
    };
    struct Case {
        const char* name;
        std::function<void(ReplyShape&)> shape;
        std::string message; // empty: the versions arrive
        // Null only where no failure is expected. Such cases never reach layout(), where adding a
        // null pointer to a string would be undefined.
        const char* function;
    };
    const Case cases[] = {
        {"gzip", [](ReplyShape& s) { s.gzipBody = true; }, refused("gzip"), kSendRequest},
        {"gzip, chunked",
         [](ReplyShape& s) {
             s.gzipBody = true;
             s.framing = ReplyShape::Framing::Chunked;
         },
         refused("gzip"), kSendRequest},
        {"gzip, read to close",
         [](ReplyShape& s) {
             s.gzipBody = true;
             s.framing = ReplyShape::Framing::ReadToClose;
         },
         refused("gzip"), kSendRequest},
        {"gzip, lower-case names",
         [](ReplyShape& s) {
             s.gzipBody = true;
             s.lowerCaseNames = true;
         },
         refused("gzip"), kSendRequest},
        {"another coding", [](ReplyShape& s) { s.extraHeaderLines = {"Content-Encoding: br"}; },
         refused("br"), kSendRequest},
        {"lists and repeated lines",
         [](ReplyShape& s) {
             // The codings of both lines are joined in order and "identity" is left out, giving
             // "gzip, x-zip". The second line also shows that the name may be in lower case and
             // that no space is needed after the colon.
             s.extraHeaderLines = {"Content-Encoding: gzip, identity", "content-encoding:x-zip"};
         },
         refused("gzip, x-zip"), kSendRequest},
        {"identity", [](ReplyShape& s) { s.extraHeaderLines = {"Content-Encoding: identity"}; }, "", nullptr},
        {"identity in capitals", [](ReplyShape& s) { s.extraHeaderLines = {"Content-Encoding:  IDENTITY "}; },
         "", nullptr},
        {"no coding named", [](ReplyShape& s) { s.extraHeaderLines = {"Content-Encoding:"}; }, "", nullptr},
        {"a failing status first",
         [](ReplyShape& s) {
             s.gzipBody = true;
             s.status = 404;
         },
         "HTTP error: 404", kSendRequest},
        {"a failing status_msg first",
         [](ReplyShape& s) {
             s.gzipBody = true;
             s.statusMessage = "device unknown";
         },
         "Update Server error: status_msg: device unknown", kJudge},
    };
    for (const Case& c : cases) {
        ReplyShape shape;
        c.shape(shape);
        server.setReplyShape(shape);
        // Stays empty when the call throws, since the assignment is then not reached.
        std::vector<std::string> versions;
        const std::string failure = thrownText([&] {
            versions = connection().getDeviceImageVersionList("OndrixTracker", "2.1", "OndrixTrackerFw", "S");
        });
        if (c.message.empty()) {
            EXPECT_EQ(failure, "(no failure)") << c.name;
            EXPECT_EQ(versions, (std::vector<std::string>{"7.4.2", "7.5.0"})) << c.name;
        } else {
            EXPECT_EQ(failure, layout(c.message, c.function)) << c.name;
        }
    }

    // A compressed image is refused too, not handed on as one.
    ReplyShape gzip;
    gzip.gzipBody = true;
    gzip.body = std::string(500, 'i');
    gzip.statusMessage = "success";
    server.setReplyShape(gzip);
    EXPECT_EQ(thrownText([&] { connection().getDeviceImage("id"); }), layout(refused("gzip"), kSendRequest));
}

TEST_F(ConnectionTest, VersionListBodies) {
    struct Case {
        std::string body;
        std::vector<std::string> versions;
    };
    // Reading stops at the first empty entry: "1.0,,2.0" gives only "1.0", and a leading comma
    // gives nothing. A trailing comma adds no empty version, and spaces stay part of a version.
    const Case cases[] = {
        {"", {}},
        {",1.0", {}},
        {"1.0,,2.0", {"1.0"}},
        {"1.0,2.0,", {"1.0", "2.0"}},
        {" 1.0 , 2.0", {" 1.0 ", " 2.0"}},
        {"only", {"only"}},
    };
    for (const Case& c : cases) {
        ReplyShape shape;
        // Setting the body replaces the server's own list even when the text is empty, which is
        // how the first case gets an empty reply.
        shape.body = c.body;
        server.setReplyShape(shape);
        EXPECT_EQ(connection().getDeviceImageVersionList("x", "y", "z", "s"), c.versions) << c.body;
    }
}

TEST_F(ConnectionTest, BuildSessionIdentifiers) {
    struct Case {
        size_t length; // made by the server; 0: the body below
        std::string body;
        bool accepted;
    };
    // An identifier has 36 characters. Hex digits in either case are accepted, even with no hyphen
    // at all, but a hyphen one place too early is refused, as are "g" and a space.
    const Case cases[] = {
        {36, "", true},
        {35, "", false},
        {37, "", false},
        {0, "0123456789abcdefABCDEF0123456789abcd", true},
        {0, "01234567-89ab-cdef-ABCD-EF0123456789", true},
        {0, "0123456-789ab-cdef-ABCD-EF0123456789", false},
        {0, "01234567-89ab-cdef-ABCD-EF012345678g", false},
        {0, "01234567-89ab-cdef-ABCD-EF012345678 ", false},
        {0, "", false},
    };
    for (const Case& c : cases) {
        FakeUpdateServerConfig config = FakeUpdateServerConfig::defaults();
        // With a length of 0 the body below replaces the identifier, so the server just keeps its
        // usual 36.
        config.buildIdLength = c.length == 0 ? 36 : c.length;
        server.setConfig(config);
        ReplyShape shape;
        if (c.length == 0)
            shape.body = c.body;
        server.setReplyShape(shape);
        std::string id;
        const std::string failure = thrownText([&] {
            id = connection().beginDeviceImageBuild("OndrixTracker", "2.1", "OndrixTrackerFw", "7.5.0", "S");
        });
        if (c.accepted) {
            EXPECT_EQ(failure, "(no failure)") << c.length << " " << c.body;
            EXPECT_EQ(id.size(), 36u);
        } else {
            EXPECT_EQ(failure, layout("Build Session Identifier is not GUID.", kBeginBuild))
                << c.length << " " << c.body;
        }
    }
}

TEST_F(ConnectionTest, BuildStatusDocuments) {
    struct Case {
        std::string document;
        int32_t result; // -1: fails with `failure`
        float progress;
        std::string description;
        std::string failure = {};
        bool ownText = false; // the failure is the JSON library's own text, not in the client's layout
    };
    // Results 0, 1 and 2 stand for InProgress, Failed and Succeeded, matched with their case. A
    // progress outside 0 to 1 becomes 0 and is not clamped: 1.5 gives 0, not 1. A missing one is 0
    // too, and true counts as 1. The document must be an object with a result, and a field of the
    // wrong type fails with the JSON library's exception.
    const Case cases[] = {
        {R"({"result":"InProgress","progress":0.25,"description":"step 2"})", 0, 0.25f, "step 2"},
        {R"({"result":"InProgress","progress":1.5})", 0, 0.0f, ""},
        {R"({"result":"InProgress","progress":-0.1})", 0, 0.0f, ""},
        {R"({"result":"InProgress","progress":1e300})", 0, 0.0f, ""},
        {R"({"result":"InProgress","progress":true})", 0, 1.0f, ""},
        {R"({"result":"Succeeded","progress":1,"other":{"x":[1,2]}})", 2, 1.0f, ""},
        {R"({"result":"Failed","description":"no space"})", 1, 0.0f, "no space"},
        {R"({"result":"Done"})", -1, 0, "", "Unknown build result: Done"},
        {R"({"result":"inprogress"})", -1, 0, "", "Unknown build result: inprogress"},
        {R"([{"result":"Succeeded"}])", -1, 0, "", "Update Server doesn't return build result."},
        {R"({"progress":1})", -1, 0, "", "Update Server doesn't return build result."},
        {R"("Succeeded")", -1, 0, "", "Update Server doesn't return build result."},
        {R"({"result":2})", -1, 0, "", "[json.exception.type_error.302] type must be string, but is number",
         true},
        {R"({"result":"Failed","progress":"0.5"})", -1, 0, "",
         "[json.exception.type_error.302] type must be number, but is string", true},
        {R"({"result":"Failed","description":7})", -1, 0, "",
         "[json.exception.type_error.302] type must be string, but is number", true},
        {"not json", -1, 0, "", "[json.exception.parse_error.101]", true},
        {"", -1, 0, "", "[json.exception.parse_error.101]", true},
    };
    for (const Case& c : cases) {
        ReplyShape shape;
        shape.body = c.document;
        shape.statusMessage = "success";
        server.setReplyShape(shape);
        // Made anew for each document, so a description or progress left out of one cannot be
        // filled from the one before.
        BuildStatusReply reply;
        const std::string failure = thrownText([&] { reply = connection().getDeviceImageBuildStatus("id"); });
        if (c.result < 0 && c.ownText) {
            // Only the start is compared, because the library's text goes on with details of its
            // own.
            EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << c.document << ": " << failure;
        } else if (c.result < 0) {
            EXPECT_EQ(failure, layout(c.failure, kBuildStatus)) << c.document;
        } else {
            EXPECT_EQ(failure, "(no failure)") << c.document;
            EXPECT_EQ(int32_t(reply.status.result), c.result) << c.document;
            // Exact comparison works because 0, 0.25 and 1 have exact float values. A case with
            // 0.1 would need care.
            EXPECT_EQ(reply.status.progress, c.progress) << c.document;
            EXPECT_EQ(reply.description, c.description) << c.document;
        }
    }
}
