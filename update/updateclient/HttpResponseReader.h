// Reads an HTTP/1.1 reply from the pieces a socket delivers, whatever their sizes: the status
// line, the header lines and a body framed by Content-Length, by chunks, or by the server closing
// the connection. Every length is bounded before anything is kept, so a server cannot make the
// client hold more than its limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Ondrix::UpdateClient {

struct HttpResponse {
    int32_t status = 0;                   // 0 until a status line has been read
    std::vector<std::string> headerLines; // as received, without their line breaks
    // The content codings of the "Content-Encoding" lines in order, "identity" left out: the body
    // is as sent, so a caller that asked for no coding must refuse a reply that names one.
    std::vector<std::string> contentCodings;
    std::vector<uint8_t> body;
};

class HttpResponseReader {
public:
    // maxHeaderBytes bounds the status line and the header lines with their line breaks, and each
    // chunk size line; maxBodyBytes bounds the body, announced lengths and chunk sizes included,
    // and a chunked body as sent: its size lines, extensions and line breaks count with its data.
    HttpResponseReader(size_t maxHeaderBytes, size_t maxBodyBytes);

    // Takes the next piece; true once the reply is complete. Bytes after the end of the reply are
    // not part of it. Throws on a malformed or oversized reply.
    bool feed(const uint8_t* data, size_t length);
    // The server closed the connection: completes a body read to the close, and throws when the
    // reply was cut off anywhere else.
    void close();

    bool complete() const { return m_phase == Phase::Done; }
    HttpResponse& response() { return m_response; }

private:
    enum class Phase { StatusLine, Headers, ChunkSize, ChunkData, ChunkEnd, LengthBody, CloseBody, Done };

    // Collects bytes up to "\r\n" into m_line; true when a whole line is there.
    bool takeLine(const uint8_t*& data, const uint8_t* end, size_t limit);
    void statusLine(const std::string& line);
    void headerLine(const std::string& line);
    void headersEnded();
    void appendBody(const uint8_t* data, size_t length);
    // Bytes of a chunked body, framing included, against the body's bound.
    void countChunked(size_t length);

    const size_t m_maxHeaderBytes;
    const size_t m_maxBodyBytes;
    Phase m_phase = Phase::StatusLine;
    HttpResponse m_response;
    std::string m_line;
    size_t m_headerBytes = 0;
    bool m_chunked = false;
    bool m_hasLength = false;
    size_t m_length = 0;       // the announced body length
    size_t m_pending = 0;      // bytes still to come of the current chunk, or of its line break
    size_t m_chunkedBytes = 0; // of a chunked body so far, as sent
};

// Decimal and hexadecimal numbers as the reply's fields hold them: leading white space and a sign
// are taken, reading stops at the first byte that is no digit, and a text with no digit or a
// value out of range fails with the texts "invalid stoi argument", "stoi argument out of range",
// "invalid stoul argument" and "stoul argument out of range".
int32_t parseDecimalInt32(const std::string& text);
uint32_t parseHexUint32(const std::string& text);

} // namespace Ondrix::UpdateClient
