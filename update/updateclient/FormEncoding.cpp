/*
 * Turns a map of parameters into one request body. encodeForm walks the map in its key order and
 * passes every key and value through urlEncode, so a "&" or "=" inside them cannot be taken for a
 * separator.
 */
#include "FormEncoding.h"

#include <algorithm>

namespace Ondrix::UpdateClient {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

void appendEscaped(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0x0F];
}

// The bytes that follow a leading byte in its UTF-8 sequence; -1 for a byte that starts none.
int continuationCount(unsigned char c) {
    if ((c & 0xE0) == 0xC0)
        return 1;
    if ((c & 0xF0) == 0xE0)
        return 2;
    if ((c & 0xF8) == 0xF0)
        return 3;
    // Continuation bytes 0x80 to 0xBF and the bytes from 0xF8 up end here.
    return -1;
}

} // namespace

std::string urlEncode(const std::string& text) {
    std::string out;
    // At worst each byte becomes three characters, so the string never has to grow again.
    out.reserve(text.size() * 3);
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (isUnreserved(c))
                out += static_cast<char>(c);
            else
                appendEscaped(out, c);
            ++i;
            continue;
        }
        // For the euro sign, E2 82 AC, the leading byte gives 2, so all three bytes are escaped:
        // "%E2%82%AC".
        const int following = continuationCount(c);
        if (following < 0) {
            ++i;
            continue;
        }
        // The sequence takes its following bytes whatever they are, as many as remain.
        const size_t end = std::min(text.size(), i + 1 + static_cast<size_t>(following));
        for (; i < end; ++i)
            appendEscaped(out, static_cast<unsigned char>(text[i]));
    }
    return out;
}

std::string encodeForm(const FormParameters& parameters) {
    std::string body;
    for (const auto& [key, value] : parameters) {
        // Even an empty key with an empty value adds "=", so the body is empty only before the
        // first pair.
        if (!body.empty())
            body += '&';
        body += urlEncode(key);
        body += '=';
        body += urlEncode(value);
    }
    return body;
}

} // namespace Ondrix::UpdateClient
