// The form encoding of request bodies: keys in bytewise order, "key=value" joined by "&".
#pragma once

#include <map>
#include <string>

namespace Ondrix::UpdateClient {

// Ordered bytewise by key, as the body lists them.
using FormParameters = std::map<std::string, std::string>;

// Letters, digits, "-", "." and "_" stay; other ASCII bytes and every byte of a UTF-8 sequence
// become "%XX" (upper case); a byte of 0x80 or more that starts no sequence is dropped.
std::string urlEncode(const std::string& text);

std::string encodeForm(const FormParameters& parameters);

} // namespace Ondrix::UpdateClient
