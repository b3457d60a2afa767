#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Ondrix::Records {

// Base64url text of record bytes (URL-safe alphabet, no padding written). The decoder is
// lenient: both alphabets, padded or unpadded text.
namespace Base64 {

inline constexpr const char* kWrongBase64Text = "Wrong base64 string";

std::string encode(const std::vector<uint8_t>& bytes);
// Fails with a std::runtime_error of kWrongBase64Text for a character outside the alphabet.
std::vector<uint8_t> decode(const std::string& text);

} // namespace Base64

} // namespace Ondrix::Records
