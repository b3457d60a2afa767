#include "records/Base64.h"

#include <stdexcept>

namespace Ondrix::Records {

namespace Base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

char urlSafe(char c) {
    return c == '+' ? '-' : c == '/' ? '_' : c;
}

// Index of a character in the alphabet, both alphabets accepted; -1 for anything else.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+' || c == '-') {
        return 62;
    }
    if (c == '/' || c == '_') {
        return 63;
    }
    return -1;
}

} // namespace

std::string encode(const std::vector<uint8_t>& bytes) {
    std::string text;
    text.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        text += urlSafe(kAlphabet[(group >> 18) & 0x3F]);
        text += urlSafe(kAlphabet[(group >> 12) & 0x3F]);
        text += urlSafe(kAlphabet[(group >> 6) & 0x3F]);
        text += urlSafe(kAlphabet[group & 0x3F]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (rest == 2) {
            group |= uint32_t(bytes[i + 1]) << 8;
        }
        text += urlSafe(kAlphabet[(group >> 18) & 0x3F]);
        text += urlSafe(kAlphabet[(group >> 12) & 0x3F]);
        if (rest == 2) {
            text += urlSafe(kAlphabet[(group >> 6) & 0x3F]);
        }
    }
    return text;
}

std::vector<uint8_t> decode(const std::string& text) {
    // Missing padding is supplied as "=" (one per character of remainder); only complete groups
    // of four are decoded, so a lone last character never takes part.
    const std::size_t length = text.size();
    const std::size_t padded = length + length % 4;
    const std::size_t groups = padded / 4;
    std::vector<uint8_t> bytes;
    bytes.reserve(groups * 3);
    for (std::size_t g = 0; g < groups; ++g) {
        uint32_t value = 0;
        int taken = 0;
        for (; taken < 4; ++taken) {
            const std::size_t at = g * 4 + taken;
            const char c = at < length ? text[at] : '=';
            // "=" ends its own group only; the rest of the group is not looked at.
            if (c == '=') {
                break;
            }
            const int index = sextet(c);
            if (index < 0) {
                throw std::runtime_error(kWrongBase64Text);
            }
            value |= uint32_t(index) << (18 - 6 * taken);
        }
        // k characters carry k - 1 whole bytes; a group that begins with "=" yields nothing.
        for (int b = 0; b + 1 < taken; ++b) {
            bytes.push_back(static_cast<uint8_t>(value >> (16 - 8 * b)));
        }
    }
    return bytes;
}

} // namespace Base64

} // namespace Ondrix::Records
