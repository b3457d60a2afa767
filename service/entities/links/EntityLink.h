#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

// Share links of environments and placements: one line of text with the entity type, its
// payload (EntityPayload) and optionally its name and two flags:
//   <host>/ondrixservice/<type>?data=<payload>[&name=<name>][&silent=1][&setAsDefault=1]
// The name is percent-escaped: a value ends at the first character that is not an ASCII letter,
// digit, "_" or "-", so any other byte of the name's UTF-8 is written as "%XX". Links of builds
// that wrote names unescaped read as before.
// Links come from the clipboard and from other programs, so the parser takes any text: it scans
// in one pass without recursion and refuses texts longer than kMaxLinkBytes.
namespace OndrixService::EntityLink {

// The web host that serves the links; the variable kWebLinkHostVariable replaces it.
inline constexpr const char* kDefaultWebLinkHost = "https://links.invalid";
inline constexpr const char* kWebLinkHostVariable = "ONDRIX_WEB_LINK_HOST";
inline constexpr const char* kLinkPath = "/ondrixservice/";

inline constexpr const char* kEnvironmentType = "environment";
inline constexpr const char* kPlacementType = "placement";

// Longest link text (UTF-8 bytes) that the parser looks at.
inline constexpr std::size_t kMaxLinkBytes = 1024 * 1024;

// Keys and texts of the parse result.
inline constexpr const char* kTypeKey = "type";
inline constexpr const char* kErrorKey = "error";
inline constexpr const char* kDataKey = "data";
inline constexpr const char* kNameKey = "name";
inline constexpr const char* kUrlIsEmptyText = "url is empty";
inline constexpr const char* kUrlIsTooLongText = "url is too long";
inline constexpr const char* kNoDataText = "url contains no data";
inline constexpr const char* kUnknownTypeText = "unknown entity type: ";

using Entries = std::map<std::string, std::string>;

// The configured host followed by kLinkPath.
std::string webLinkPrefix();

// The link text; `data` is the payload text, the name is escaped (escapeName).
std::string build(const std::string& prefix, const std::string& type, const std::string& data,
                  const std::string& name, bool silent, bool setAsDefault);
std::string build(const std::string& type, const std::string& data, const std::string& name, bool silent,
                  bool setAsDefault);

// The name as a link carries it: ASCII letters, digits, "_" and "-" stay, every other byte
// becomes "%" and two upper-case hexadecimal digits.
std::string escapeName(const std::string& name);

// Every "<name>=<value>" of the text, left to right without overlap: a name is a run of ASCII
// letters, digits and "_" that directly precedes "=", a value the longest non-empty run of
// those and "-" after it. The value of "name" may also hold "%" followed by two hexadecimal
// digits, each read as the byte it gives. A later value of a name replaces the earlier one.
Entries scanParameters(const std::string& text);

// The type of the first "ondrixservice/<type>?" or "vuntsystem/<type>?" of the text, where the
// type is a run of ASCII letters, digits and "_"; false when there is none.
bool findEntityType(const std::string& text, std::string& type);

// Parses a link into `result`: its parameters, "type" for a known entity type, or "error" with
// one of the texts above. `onParameters` sees the parameters before "type" or "error" is added.
// Entries found before a failure (an exception) stay in `result`.
void parse(const std::string& text, Entries& result,
           const std::function<void(const Entries&)>& onParameters = nullptr);

} // namespace OndrixService::EntityLink
