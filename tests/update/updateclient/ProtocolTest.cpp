// The update client's protocol pieces that need no server: the address split, the form encoding,
// the numbers of the reply's fields, and the reply reader fed in pieces of every size.
#include <updateclient/FormEncoding.h>
#include <updateclient/HttpResponseReader.h>
#include <updateclient/ServerAddress.h>

#include "support/ThrownText.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Ondrix::UpdateClient;

using TestSupport::thrownText;

// The scheme ends at the first "://" and is http when there is none; the host runs to the first
// colon or slash, and the path is "/" when nothing is left for it. The splitter rejects none of
// these rows: empty hosts, empty ports and an ftp scheme come back as they were written.
TEST(ServerAddressTest, SplitsSchemeHostPortAndPath) {
    struct Case {
        const char* address;
        const char* scheme;
        const char* host;
        const char* port;
        const char* path;
    };
    const Case cases[] = {
        {"http://update.example:2020/getDeviceImage", "http", "update.example", "2020", "/getDeviceImage"},
        {"update.example:2020/getDeviceImage", "http", "update.example", "2020", "/getDeviceImage"},
        {"http://update.example/getDeviceImage", "http", "update.example", "80", "/getDeviceImage"},
        {"http://update.example", "http", "update.example", "80", "/"},
        {"https://update.example:443/x", "https", "update.example", "443", "/x"},
        {"ftp://h/a://b", "ftp", "h", "80", "/a://b"},
        // Everything from the first "#" goes, the appended path too.
        {"http://h:2020#old/getDeviceImage", "http", "h", "2020", "/"},
        {"http://h:2020/base#x/getDeviceImage", "http", "h", "2020", "/base"},
        {"http://h:1:2/p", "http", "h", "1:2", "/p"},
        {"http://h:/p", "http", "h", "", "/p"},
        {"http:///p", "http", "", "80", "/p"},
        {"", "http", "", "80", "/"},
        {"/getDeviceImage", "http", "", "80", "/getDeviceImage"},
        {"http://h/a%20b?c=d", "http", "h", "80", "/a%20b?c=d"},
    };
    for (const Case& c : cases) {
        const ServerAddress parts = splitServerAddress(c.address);
        EXPECT_EQ(parts.scheme, c.scheme) << c.address;
        EXPECT_EQ(parts.host, c.host) << c.address;
        EXPECT_EQ(parts.port, c.port) << c.address;
        EXPECT_EQ(parts.path, c.path) << c.address;
    }
}

TEST(FormEncodingTest, EscapesBytesAsTheServerExpects) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // The lead byte alone decides how many bytes are escaped: C3 takes two, E2 three and F0 four.
    // So A, which passes unchanged by itself, becomes %41 after C3. Some literals are written in
    // two parts because a hex escape takes every hex digit that follows it, and an A directly
    // after the C3 escape would be read as part of it.
    const Case cases[] = {
        {"", ""},
        {"Az09-._", "Az09-._"},
        {"A B", "A%20B"},
        {"fw/x", "fw%2Fx"},
        {"a+b=c&d~", "a%2Bb%3Dc%26d%7E"},
        {std::string("\0\x7f", 2), "%00%7F"},
        {"\xc3\xa9", "%C3%A9"},               // two-byte sequence
        {"\xe2\x82\xac", "%E2%82%AC"},        // three-byte sequence
        {"\xf0\x9f\x98\x80", "%F0%9F%98%80"}, // four-byte sequence
        {"\xc3"
         "A",
         "%C3%41"},               // a leading byte takes the next byte whatever it is
        {"x\xe2\x82", "x%E2%82"}, // cut short by the end of the text
        {"\x80"
         "a\xbf",
         "a"}, // continuation bytes that start nothing are dropped
        {"\xf8\xff"
         "b",
         "b"},                      // so are bytes that start no sequence
        {"\xc3\xa9\x80", "%C3%A9"}, // a stray byte after a whole sequence
    };
    for (const Case& c : cases)
        EXPECT_EQ(urlEncode(c.text), c.encoded) << c.encoded;
}

TEST(FormEncodingTest, BodyListsKeysInByteOrder) {
    // The keys go in with hardwareName first and come out with firmwareName first, so the order
    // does not depend on how the caller lists them.
    EXPECT_EQ(encodeForm({{"hardwareName", "A B"},
                          {"hardwareVersion", "1"},
                          {"firmwareName", "fw/x"},
                          {"serialNumber", "S"}}),
              "firmwareName=fw%2Fx&hardwareName=A%20B&hardwareVersion=1&serialNumber=S");
    EXPECT_EQ(encodeForm({}), "");
    // Byte order puts capital B (0x42) before a (0x61) and b (0x62). A key with an empty value
    // keeps its equals sign.
    EXPECT_EQ(encodeForm({{"b", ""}, {"B", "x"}, {"a", "1"}}), "B=x&a=1&b=");
}

TEST(ReplyNumbersTest, ReadAsTheReplyFieldsAreRead) {
    EXPECT_EQ(parseDecimalInt32("200"), 200);
    // Leading blanks are skipped and reading stops at the first character that is not a digit, so
    // abc is ignored.
    EXPECT_EQ(parseDecimalInt32("  42abc"), 42);
    EXPECT_EQ(parseDecimalInt32("+7"), 7);
    EXPECT_EQ(parseDecimalInt32("-5"), -5);
    EXPECT_EQ(parseDecimalInt32("2147483647"), 2147483647);
    // Written as a difference because 2147483648 does not fit a 32-bit int, so the negated literal
    // would have a wider type.
    EXPECT_EQ(parseDecimalInt32("-2147483648"), -2147483647 - 1);
    // One above the largest int32 value. The exact texts matter, since HttpResponseReader lets
    // them through as its own failure texts in the framing cases below.
    EXPECT_EQ(thrownText([] { parseDecimalInt32("2147483648"); }), "stoi argument out of range");
    EXPECT_EQ(thrownText([] { parseDecimalInt32("99999999999999999999"); }), "stoi argument out of range");
    EXPECT_EQ(thrownText([] { parseDecimalInt32(""); }), "invalid stoi argument");
    EXPECT_EQ(thrownText([] { parseDecimalInt32("OK"); }), "invalid stoi argument");
    EXPECT_EQ(thrownText([] { parseDecimalInt32("- 1"); }), "invalid stoi argument");

    EXPECT_EQ(parseHexUint32("1a"), 0x1Au);
    // Stopping at the semicolon lets a chunk size line with an extension be read as it stands: FF
    // gives 255.
    EXPECT_EQ(parseHexUint32("FF;name=value"), 0xFFu);
    EXPECT_EQ(parseHexUint32("0x10"), 0x10u);
    EXPECT_EQ(parseHexUint32("0"), 0u);
    EXPECT_EQ(parseHexUint32("ffffffff"), 0xFFFFFFFFu);
    // A minus sign wraps around as in strtoul, so -1 becomes the largest value. As a chunk size
    // that is far above the body bound, and the reader reports it as such.
    EXPECT_EQ(parseHexUint32("-1"), 0xFFFFFFFFu);
    // Nine hex digits: 0x100000000 is one more than 32 bits hold, so this must fail even where
    // unsigned long has 64 bits.
    EXPECT_EQ(thrownText([] { parseHexUint32("100000000"); }), "stoul argument out of range");
    EXPECT_EQ(thrownText([] { parseHexUint32("zz"); }), "invalid stoul argument");
    EXPECT_EQ(thrownText([] { parseHexUint32(""); }), "invalid stoul argument");
}

namespace {

// Small bounds let short replies cross them, for example a Content-Length of 65. The expected
// failure texts in the table spell out 256 and 64, so they have to change together with these
// numbers.
constexpr size_t kHeaderLimit = 256;
constexpr size_t kBodyLimit = 64;

struct Outcome {
    bool complete = false;
    std::string failure;
    HttpResponse response;
};

// Feeds the reply in pieces of `piece` bytes, then closes if it is not complete by then (or
// not at all when `closes` is false).
Outcome readReply(const std::string& reply, size_t piece, bool closes = true) {
    Outcome outcome;
    HttpResponseReader reader(kHeaderLimit, kBodyLimit);
    try {
        // Stops as soon as the reader is complete, so later pieces are not offered to it. Bytes
        // past the end reach it only inside the piece that completes the reply, as when helloEXTRA
        // is read whole. The piece size must be above 0, or the position would not advance.
        for (size_t at = 0; at < reply.size() && !reader.complete(); at += piece) {
            const size_t n = std::min(piece, reply.size() - at);
            reader.feed(reinterpret_cast<const uint8_t*>(reply.data() + at), n);
        }
        // Closing is what completes a reply that has neither a length nor chunks; for one that is
        // still waiting for bytes it throws. Without closing, completion has to come from the
        // bytes alone.
        if (!reader.complete() && closes)
            reader.close();
    } catch (const std::exception& error) {
        outcome.failure = error.what();
    }
    outcome.complete = reader.complete();
    outcome.response = reader.response();
    return outcome;
}

std::string repeated(const std::string& piece, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += piece;
    return all;
}

std::string body(const HttpResponse& response) {
    return std::string(response.body.begin(), response.body.end());
}

} // namespace

// Every case is read whole, byte by byte and in pieces of 3 and 7: a reply must not depend on
// where the socket cuts it.
TEST(HttpResponseReaderTest, FramingInPiecesOfEverySize) {
    struct Case {
        const char* name;
        std::string reply;
        bool closes;
        // Compared only for replies that succeed; a failing case is judged by its text and by not
        // being complete.
        int status;
        std::string body; // or the failure text when `fails`
        bool fails = false;
    };
    const std::string head = "HTTP/1.1 200 OK\r\n";
    // Chunk sizes are hexadecimal: A is 10 bytes, 41 is 65, and 20 with 21 make 32 + 33 = 65, one
    // above the bound. Size lines and line breaks count too: "1;ext=abc", the x and their two line
    // breaks take 14 bytes, so five such chunks make 70 although they carry 5 bytes of data. Forty
    // header lines of 7 bytes make 280 and cross the header bound together. A size line that does
    // not end is stopped by the header bound.
    const Case cases[] = {
        {"length", head + "Content-Length: 5\r\n\r\nhello", false, 200, "hello"},
        {"length, bytes after", head + "Content-Length: 5\r\n\r\nhelloEXTRA", false, 200, "hello"},
        {"length zero", head + "Content-Length: 0\r\n\r\nEXTRA", false, 200, ""},
        {"length, lower-case name", head + "content-length:  3 \r\n\r\nabcdef", false, 200, "abc"},
        {"length, upper-case name", head + "CONTENT-LENGTH: 3\r\n\r\nabc", false, 200, "abc"},
        {"length, last one counts", head + "Content-Length: 9\r\nContent-Length: 2\r\n\r\nabc", false, 200,
         "ab"},
        {"name with a space is another name", head + "Content-Length : 3\r\n\r\nabc", true, 200, "abc"},
        {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nA;x=y\r\n0123456789\r\n0\r\n\r\n",
         false, 200, "abc0123456789"},
        {"chunked, zero chunk ends without trailers",
         head + "transfer-encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n", false, 200, "ab"},
        {"chunked over length",
         head + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", false, 200,
         "ab"},
        {"chunk line break not checked", head + "Transfer-Encoding: chunked\r\n\r\n2\r\nabXY1\r\nc\r\n0\r\n",
         false, 200, "abc"},
        {"other coding changes nothing", head + "Transfer-Encoding: gzip\r\n\r\nraw", true, 200, "raw"},
        {"read to close", head + "X: y\r\n\r\nall of it", true, 200, "all of it"},
        {"read to close, empty", head + "\r\n", true, 200, ""},
        {"status pieces", "HTTP/1.1   404   Not Found\r\nContent-Length: 0\r\n\r\n", false, 404, ""},
        {"status line of one piece", "HTTP/1.1\r\nContent-Length: 0\r\n\r\n", false, 0, ""},
        {"bare line feed belongs to the line", head + "A: b\nContent-Length: 9\r\n\r\nabc", true, 200, "abc"},
        {"closed in the status line", "HTTP/1.1 20", true, 0,
         "Connection closed before the reply was complete", true},
        {"closed in the headers", head + "Content-Length: 5\r\n", true, 200,
         "Connection closed before the reply was complete", true},
        {"closed before the length", head + "Content-Length: 5\r\n\r\nhel", true, 200,
         "Connection closed before the reply was complete", true},
        {"closed before the zero chunk", head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", true, 200,
         "Connection closed before the reply was complete", true},
        {"closed inside a chunk", head + "Transfer-Encoding: chunked\r\n\r\n5\r\nab", true, 200,
         "Connection closed before the reply was complete", true},
        {"negative length", head + "Content-Length: -5\r\n\r\n", true, 200, "Invalid Content-Length: -5",
         true},
        {"length above the bound", head + "Content-Length: 65\r\n\r\n", true, 200,
         "Reply body exceeds 64 bytes", true},
        {"length out of range", head + "Content-Length: 99999999999\r\n\r\n", true, 200,
         "stoi argument out of range", true},
        {"length no number", head + "Content-Length: many\r\n\r\n", true, 200, "invalid stoi argument", true},
        {"status no number", "HTTP/1.1 OK\r\n\r\n", true, 0, "invalid stoi argument", true},
        {"chunk above the bound", head + "Transfer-Encoding: chunked\r\n\r\n41\r\n", true, 200,
         "Reply body exceeds 64 bytes", true},
        {"chunks above the bound together",
         head + "Transfer-Encoding: chunked\r\n\r\n20\r\n" + std::string(32, 'a') + "\r\n21\r\n", true, 200,
         "Reply body exceeds 64 bytes", true},
        {"one-byte chunks with 100-byte extensions",
         head + "Transfer-Encoding: chunked\r\n\r\n" +
             repeated("1;" + std::string(98, 'e') + "=\r\nx\r\n", 3) + "0\r\n\r\n",
         true, 200, "Reply body exceeds 64 bytes", true},
        {"chunk lines and line breaks count with the data",
         head + "Transfer-Encoding: chunked\r\n\r\n" + repeated("1;ext=abc\r\nx\r\n", 5) + "0\r\n\r\n", true,
         200, "Reply body exceeds 64 bytes", true},
        {"negative chunk size", head + "Transfer-Encoding: chunked\r\n\r\n-1\r\n", true, 200,
         "Reply body exceeds 64 bytes", true},
        {"chunk size out of range", head + "Transfer-Encoding: chunked\r\n\r\n1FFFFFFFF\r\n", true, 200,
         "stoul argument out of range", true},
        {"chunk size no number", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", true, 200,
         "invalid stoul argument", true},
        {"read to close above the bound", head + "\r\n" + std::string(65, 'x'), true, 200,
         "Reply body exceeds 64 bytes", true},
        {"header block above the bound", head + "X: " + std::string(kHeaderLimit, 'h') + "\r\n\r\n", true,
         200, "Reply header exceeds 256 bytes", true},
        {"many short header lines above the bound", head + repeated("X: 12\r\n", 40) + "\r\n", true, 200,
         "Reply header exceeds 256 bytes", true},
        {"endless status line", std::string(300, 'H'), true, 0, "Reply header exceeds 256 bytes", true},
        {"endless chunk size line", head + "Transfer-Encoding: chunked\r\n\r\n" + std::string(300, '0'), true,
         200, "Reply header exceeds 256 bytes", true},
    };
    for (const Case& c : cases) {
        // The first size feeds the whole reply at once; 3 and 7 move the cuts to different places
        // within line breaks, size lines and data.
        for (size_t piece : {c.reply.size(), size_t(1), size_t(3), size_t(7)}) {
            const Outcome outcome = readReply(c.reply, std::max<size_t>(piece, 1), c.closes);
            const std::string where = std::string(c.name) + ", pieces of " + std::to_string(piece);
            if (c.fails) {
                // Each piece size must give the same text, so which bound is reported may not
                // depend on how much arrived in one call.
                EXPECT_EQ(outcome.failure, c.body) << where;
                EXPECT_FALSE(outcome.complete) << where;
                continue;
            }
            EXPECT_EQ(outcome.failure, "") << where;
            EXPECT_TRUE(outcome.complete) << where;
            EXPECT_EQ(outcome.response.status, c.status) << where;
            EXPECT_EQ(body(outcome.response), c.body) << where;
        }
    }
}

TEST(HttpResponseReaderTest, KeepsHeaderLinesAsReceived) {
    // No header here gives a length, so the reply ends when readReply closes. The status line and
    // the empty line are not kept as header lines; blanks around names and values stay, and a line
    // without a colon is kept too.
    const Outcome outcome =
        readReply("HTTP/1.1 200 OK\r\nstatus_msg: success\r\n  Odd :  value \r\nNoColon\r\n\r\n", 5);
    ASSERT_TRUE(outcome.complete) << outcome.failure;
    EXPECT_EQ(outcome.response.headerLines,
              (std::vector<std::string>{"status_msg: success", "  Odd :  value ", "NoColon"}));
}
