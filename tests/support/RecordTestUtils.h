/*
 * Converts test data between byte vectors and text, either as hex digits or character by
 * character.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace RecordTestUtils {

// Bytes from hex text such as "00 05 52"; spaces are ignored.
inline std::vector<uint8_t> hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    // Digits are taken in pairs and an odd last one is dropped: "00 05 5" gives two bytes.
    // std::stoul throws when a pair starts with no hex digit.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline std::string toHex(const std::vector<uint8_t>& bytes) {
    std::string text;
    // Room for a space, two digits and the terminating null.
    char buffer[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, i ? " %02X" : "%02X", bytes[i]);
        text += buffer;
    }
    return text;
}

inline std::vector<uint8_t> ascii(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace RecordTestUtils
