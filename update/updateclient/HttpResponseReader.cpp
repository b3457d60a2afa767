/*
 * Parses an HTTP reply step by step as a state machine whose position survives between calls, so a
 * piece may end anywhere, even between a carriage return and its line feed. feed passes bytes to
 * the current phase: takeLine gathers the lines, headerLine notes how the body is framed, and
 * headersEnded picks the body phase from those notes. Body phases then append data until the
 * length, the zero chunk or close ends the reply. Limits are tested before data is stored, and an
 * exception leaves the reader in the middle of a reply, so it should not be fed again.
 */
#include "HttpResponseReader.h"

#include <Ondrix/InterfaceContract/HexDigit.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Ondrix::UpdateClient {

namespace {

using Ondrix::InterfaceContract::hexDigitValue;

// The six characters of isspace in the "C" locale, whatever locale the program has set.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// HTTP names are case-insensitive; servers that write "content-length" are common.
bool sameName(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Leading white space and one sign; answers whether the sign was "-".
bool skipSpaceAndSign(const std::string& text, size_t& i) {
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return negative;
}

[[noreturn]] void bodyTooLong(size_t limit) {
    throw std::runtime_error("Reply body exceeds " + std::to_string(limit) + " bytes");
}

} // namespace

int32_t parseDecimalInt32(const std::string& text) {
    size_t i = 0;
    const bool negative = skipSpaceAndSign(text, i);
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        throw std::invalid_argument("invalid stoi argument");
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // One more than the maximum is let through because -2147483648 is a valid result. Stopping
        // here also keeps a long row of digits from overflowing the 64-bit value.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            throw std::out_of_range("stoi argument out of range");
    }
    if (negative)
        value = -value;
    // Refuses 2147483648 without a minus sign, which the loop let pass.
    if (value > std::numeric_limits<int32_t>::max())
        throw std::out_of_range("stoi argument out of range");
    return static_cast<int32_t>(value);
}

uint32_t parseHexUint32(const std::string& text) {
    size_t i = 0;
    const bool negative = skipSpaceAndSign(text, i);
    // The prefix is skipped only when a digit follows it: "0x1F" gives 31, while "0xg" is read as
    // the number 0 that stops at the "x".
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hexDigitValue(text[i + 2]) >= 0)
        i += 2;
    if (i >= text.size() || hexDigitValue(text[i]) < 0)
        throw std::invalid_argument("invalid stoul argument");
    uint64_t value = 0;
    for (; i < text.size() && hexDigitValue(text[i]) >= 0; ++i) {
        value = value * 16 + static_cast<uint64_t>(hexDigitValue(text[i]));
        if (value > std::numeric_limits<uint32_t>::max())
            throw std::out_of_range("stoul argument out of range");
    }
    // As the C library reads it: a negative number wraps around.
    return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
}

HttpResponseReader::HttpResponseReader(size_t maxHeaderBytes, size_t maxBodyBytes)
    : m_maxHeaderBytes(maxHeaderBytes), m_maxBodyBytes(maxBodyBytes) {}

// Moves data past what it has used. An unfinished line stays in m_line for the next piece, so
// callers clear m_line only after they have used a whole line.
bool HttpResponseReader::takeLine(const uint8_t*& data, const uint8_t* end, size_t limit) {
    while (data < end) {
        const auto* newline = static_cast<const uint8_t*>(std::memchr(data, '\n', size_t(end - data)));
        const uint8_t* stop = newline ? newline : end;
        // Tested before the append, so a line that never ends cannot grow m_line past the limit.
        if (m_line.size() + size_t(stop - data) > limit)
            throw std::runtime_error("Reply header exceeds " + std::to_string(m_maxHeaderBytes) + " bytes");
        m_line.append(reinterpret_cast<const char*>(data), size_t(stop - data));
        data = stop;
        if (!newline)
            return false;
        ++data;
        // The carriage return is looked for in m_line and not in the piece, since it may have come
        // with an earlier one.
        if (!m_line.empty() && m_line.back() == '\r') {
            m_line.pop_back();
            return true;
        }
        // Only "\r\n" ends a line; a bare line feed is part of it.
        m_line += '\n';
    }
    return false;
}

bool HttpResponseReader::feed(const uint8_t* data, size_t length) {
    const uint8_t* p = data;
    const uint8_t* const end = data + length;
    // Each pass uses up bytes or changes the phase. Reaching Done stops the loop at once and
    // leaves the rest of the piece unread.
    while (p < end && m_phase != Phase::Done) {
        switch (m_phase) {
        case Phase::StatusLine:
        case Phase::Headers: {
            // The limit is what earlier lines left over. With a maximum of 100, a first line of 99
            // characters and its carriage return just fit, but the count becomes 101 with the line
            // feed; min then gives a limit of 0 instead of a subtraction that wraps.
            if (!takeLine(p, end, m_maxHeaderBytes - std::min(m_headerBytes, m_maxHeaderBytes)))
                return false;
            m_headerBytes += m_line.size() + 2;
            if (m_phase == Phase::StatusLine) {
                statusLine(m_line);
                m_phase = Phase::Headers;
            } else if (m_line.empty()) {
                headersEnded();
            } else {
                headerLine(m_line);
            }
            m_line.clear();
            break;
        }
        case Phase::ChunkSize: {
            if (!takeLine(p, end, m_maxHeaderBytes))
                return false;
            // The whole chunked body is held to the bound as it is sent, size lines with their
            // extensions and line breaks included: chunks of a byte each behind long lines would
            // otherwise keep a reader busy far past the bound, until the request's deadline.
            countChunked(m_line.size() + 2);
            // Reading stops at the first byte that is no hexadecimal digit, so "1a;name=x" gives
            // 26 and the extension is ignored.
            const uint32_t size = parseHexUint32(m_line);
            m_line.clear();
            // The zero chunk ends the reply right away; trailer lines or the last empty line are
            // not waited for.
            if (size == 0) {
                m_phase = Phase::Done;
                break;
            }
            // countChunked keeps m_chunkedBytes at or below the maximum, so the subtraction cannot
            // wrap. A chunk that is too large is refused before any of its data is taken.
            if (size > m_maxBodyBytes - m_chunkedBytes)
                bodyTooLong(m_maxBodyBytes);
            m_pending = size;
            m_phase = Phase::ChunkData;
            break;
        }
        case Phase::ChunkData: {
            // A chunk may span several pieces, and a piece may hold several chunks, so only the
            // smaller of the two amounts is taken.
            const size_t n = std::min(m_pending, size_t(end - p));
            appendBody(p, n);
            countChunked(n);
            p += n;
            m_pending -= n;
            if (m_pending == 0) {
                m_pending = 2; // the chunk's line break, not checked
                m_phase = Phase::ChunkEnd;
            }
            break;
        }
        case Phase::ChunkEnd: {
            // The two bytes of the line break may also arrive in separate pieces.
            const size_t n = std::min(m_pending, size_t(end - p));
            countChunked(n);
            p += n;
            m_pending -= n;
            if (m_pending == 0)
                m_phase = Phase::ChunkSize;
            break;
        }
        case Phase::LengthBody: {
            // Bytes beyond the announced length stay out of the body. headersEnded enters this
            // phase only for a length above 0, so at least one byte is always due here.
            const size_t n = std::min(m_length - m_response.body.size(), size_t(end - p));
            appendBody(p, n);
            p += n;
            if (m_response.body.size() == m_length)
                m_phase = Phase::Done;
            break;
        }
        case Phase::CloseBody:
            // Nothing announced this body's size, so each piece is checked against the room left
            // before it is added.
            if (size_t(end - p) > m_maxBodyBytes - m_response.body.size())
                bodyTooLong(m_maxBodyBytes);
            appendBody(p, size_t(end - p));
            p = end;
            break;
        case Phase::Done:
            break;
        }
    }
    return m_phase == Phase::Done;
}

void HttpResponseReader::close() {
    // Only a body without framing may end this way. A reply that is already complete passes
    // through unchanged.
    if (m_phase == Phase::CloseBody)
        m_phase = Phase::Done;
    if (m_phase != Phase::Done)
        throw std::runtime_error("Connection closed before the reply was complete");
}

// Splits at spaces and drops empty pieces, so "HTTP/1.1 200 OK" gives 200 from the second piece.
// With fewer than two pieces the status stays 0, and a second piece that does not start as a
// number throws.
void HttpResponseReader::statusLine(const std::string& line) {
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < line.size()) {
        const size_t space = line.find(' ', at);
        const size_t stop = space == std::string::npos ? line.size() : space;
        if (stop > at)
            pieces.push_back(line.substr(at, stop - at));
        at = stop + 1;
    }
    if (pieces.size() >= 2)
        m_response.status = parseDecimalInt32(pieces[1]);
}

void HttpResponseReader::headerLine(const std::string& line) {
    // Kept before it is interpreted, so callers also see lines without a colon and names this
    // reader does not use.
    m_response.headerLines.push_back(line);
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return;
    const std::string name = line.substr(0, colon);
    const std::string value = trimmed(line.substr(colon + 1));
    if (sameName(name, "Content-Length")) {
        const int32_t length = parseDecimalInt32(value);
        if (length < 0)
            throw std::runtime_error("Invalid Content-Length: " + value);
        // Refused while the header is still being read, before headersEnded reserves memory for
        // the length.
        if (size_t(length) > m_maxBodyBytes)
            bodyTooLong(m_maxBodyBytes);
        m_hasLength = true;
        m_length = size_t(length);
    } else if (sameName(name, "Transfer-Encoding") && value == "chunked") {
        m_chunked = true;
    } else if (sameName(name, "Content-Encoding")) {
        // Running up to and including the value's size handles the last entry like the others and
        // ends after it. "gzip, identity" adds only "gzip", and an empty value adds nothing.
        for (size_t at = 0; at <= value.size();) {
            const size_t comma = std::min(value.find(',', at), value.size());
            const std::string coding = trimmed(value.substr(at, comma - at));
            if (!coding.empty() && !sameName(coding, "identity"))
                m_response.contentCodings.push_back(coding);
            at = comma + 1;
        }
    }
}

void HttpResponseReader::headersEnded() {
    // Chunked framing takes precedence over an announced length. With neither, only the closing of
    // the connection can end the body.
    if (m_chunked)
        m_phase = Phase::ChunkSize;
    else if (m_hasLength) {
        m_phase = m_length == 0 ? Phase::Done : Phase::LengthBody;
        // Held at its final size from the start: a body grown piece by piece would be copied as
        // it grows, up to half as much again of a large image at once. The length is bounded.
        m_response.body.reserve(m_length);
    } else
        m_phase = Phase::CloseBody;
}

// For "5", "hello" and "0", each with its line break, the count goes 3, 8, 10, 13, so five bytes
// of data need a bound of at least 13.
void HttpResponseReader::countChunked(size_t length) {
    if (length > m_maxBodyBytes - m_chunkedBytes)
        bodyTooLong(m_maxBodyBytes);
    m_chunkedBytes += length;
}

void HttpResponseReader::appendBody(const uint8_t* data, size_t length) {
    m_response.body.insert(m_response.body.end(), data, data + length);
}

} // namespace Ondrix::UpdateClient
