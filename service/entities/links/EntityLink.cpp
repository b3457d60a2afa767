/*
 * Builds share links and reads them back from arbitrary text. Building joins the prefix, type and
 * payload, and escapes only the name; reading makes one pass for the parameters and a second for
 * the entity type, which parse merges into a single map. Both directions rest on the same
 * character classes: what isValueChar accepts is written plain by escapeName and ends no value in
 * valueEnd, so changing one side alone breaks the round trip.
 */
#include "links/EntityLink.h"

#include <Ondrix/InterfaceContract/HexDigit.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace OndrixService::EntityLink {
namespace {

using Ondrix::InterfaceContract::hexDigitValue;

constexpr const char* kLinkMarkers[] = {"ondrixservice/", "vuntsystem/"};

// Spelled out as ranges because std::isalnum follows the locale and is undefined for the negative
// values a char can hold in UTF-8 text.
bool isWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool isValueChar(char c) {
    return isWordChar(c) || c == '-';
}

constexpr char kEscapeChar = '%';
constexpr const char* kHexDigits = "0123456789ABCDEF";

// Whether an escape ("%" and two hexadecimal digits) begins at `at`.
bool isEscapeAt(const std::string& text, std::size_t at) {
    // Needs at <= text.size(), else the unsigned subtraction wraps; the length test comes first so
    // that at + 1 and at + 2 stay inside the text.
    return text.size() - at >= 3 && text[at] == kEscapeChar && hexDigitValue(text[at + 1]) >= 0 &&
           hexDigitValue(text[at + 2]) >= 0;
}

// End of the value that begins at `from`: a run of value characters and, where `escapes`,
// escapes. Equals `from` when no value begins there.
std::size_t valueEnd(const std::string& text, std::size_t from, bool escapes) {
    // With escapes, "a%2Fb%4" from 0 takes "a", "%2F" and "b" and returns 5, since "%4" lacks its
    // second digit.
    while (from < text.size()) {
        if (isValueChar(text[from])) {
            ++from;
        } else if (escapes && isEscapeAt(text, from)) {
            from += 3;
        } else {
            break;
        }
    }
    return from;
}

// The bytes of a value whose escapes valueEnd accepted.
std::string unescape(const std::string& text, std::size_t begin, std::size_t end) {
    std::string bytes;
    bytes.reserve(end - begin);
    while (begin < end) {
        if (text[begin] == kEscapeChar) {
            // The digits need no check here because valueEnd let a "%" through only as a full
            // escape; "%C3" gives 12 * 16 + 3 = 195.
            bytes += static_cast<char>(hexDigitValue(text[begin + 1]) * 16 + hexDigitValue(text[begin + 2]));
            begin += 3;
        } else {
            bytes += text[begin++];
        }
    }
    return bytes;
}

// End of the run of word characters that begins at `from`.
std::size_t wordEnd(const std::string& text, std::size_t from) {
    while (from < text.size() && isWordChar(text[from])) {
        ++from;
    }
    return from;
}

bool startsWithAt(const std::string& text, std::size_t at, const char* marker, std::size_t length) {
    return text.size() - at >= length && text.compare(at, length, marker) == 0;
}

} // namespace

std::string webLinkPrefix() {
    const char* configured = std::getenv(kWebLinkHostVariable);
    std::string host = configured != nullptr && *configured != '\0' ? configured : kDefaultWebLinkHost;
    // kLinkPath brings its own leading slash, so "host//" must lose both of its slashes to avoid
    // an empty path segment.
    while (!host.empty() && host.back() == '/') {
        host.pop_back();
    }
    return host + kLinkPath;
}

std::string build(const std::string& prefix, const std::string& type, const std::string& data,
                  const std::string& name, bool silent, bool setAsDefault) {
    // Type and data go in unescaped: a character in data that isValueChar rejects would cut the
    // payload short when the link is parsed.
    std::string link = prefix + type + "?data=" + data;
    if (!name.empty()) {
        link += "&name=" + escapeName(name);
    }
    if (silent) {
        link += "&silent=1";
    }
    if (setAsDefault) {
        link += "&setAsDefault=1";
    }
    return link;
}

std::string build(const std::string& type, const std::string& data, const std::string& name, bool silent,
                  bool setAsDefault) {
    return build(webLinkPrefix(), type, data, name, silent, setAsDefault);
}

std::string escapeName(const std::string& name) {
    std::string escaped;
    escaped.reserve(name.size());
    for (const char c : name) {
        if (isValueChar(c)) {
            escaped += c;
            continue;
        }
        // Where char is signed, 0xC3 is negative and would index before the digit table; as an
        // unsigned byte it gives 12 and 3, hence "%C3".
        const auto byte = static_cast<unsigned char>(c);
        escaped += kEscapeChar;
        escaped += kHexDigits[byte >> 4];
        escaped += kHexDigits[byte & 0x0F];
    }
    return escaped;
}

namespace {

void scanInto(const std::string& text, Entries& entries) {
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        if (!isWordChar(text[at])) {
            ++at;
            continue;
        }
        // A name ends where its word run ends; every start inside the run meets the same end,
        // so a run that is not followed by "=" and a value is skipped whole.
        const std::size_t nameEnd = wordEnd(text, at);
        if (nameEnd >= size || text[nameEnd] != '=') {
            at = nameEnd;
            continue;
        }
        std::string key = text.substr(at, nameEnd - at);
        // Only the entity name is escaped: the other values are read as they always were.
        const bool escapes = key == kNameKey;
        const std::size_t valueBegin = nameEnd + 1;
        const std::size_t end = valueEnd(text, valueBegin, escapes);
        if (end == valueBegin) {
            // An empty value stores nothing; scanning resumes at the "=", so in "x=&y=1" only y is
            // stored.
            at = nameEnd;
            continue;
        }
        entries[std::move(key)] =
            escapes ? unescape(text, valueBegin, end) : text.substr(valueBegin, end - valueBegin);
        // Going on behind the value keeps it from serving as a name: "a=b=c" stores a as "b" and
        // nothing for b.
        at = end;
    }
}

} // namespace

Entries scanParameters(const std::string& text) {
    Entries entries;
    scanInto(text, entries);
    return entries;
}

bool findEntityType(const std::string& text, std::string& type) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (const char* marker : kLinkMarkers) {
            const std::size_t length = std::strlen(marker);
            if (!startsWithAt(text, at, marker, length)) {
                continue;
            }
            const std::size_t typeBegin = at + length;
            const std::size_t typeEnd = wordEnd(text, typeBegin);
            if (typeEnd > typeBegin && typeEnd < text.size() && text[typeEnd] == '?') {
                type = text.substr(typeBegin, typeEnd - typeBegin);
                return true;
            }
        }
    }
    return false;
}

void parse(const std::string& text, Entries& result,
           const std::function<void(const Entries&)>& onParameters) {
    result.clear();
    if (text.empty()) {
        result[kErrorKey] = kUrlIsEmptyText;
        return;
    }
    if (text.size() > kMaxLinkBytes) {
        result[kErrorKey] = kUrlIsTooLongText;
        return;
    }
    scanInto(text, result);
    if (onParameters) {
        onParameters(result);
    }
    // Checked before the type, so a link lacking both data and a known type reports the missing
    // data.
    if (result.find(kDataKey) == result.end()) {
        result[kErrorKey] = kNoDataText;
        return;
    }
    std::string type;
    // Text with data but no link marker is accepted as bare parameters, with neither type nor
    // error added.
    if (!findEntityType(text, type)) {
        return;
    }
    if (type != kEnvironmentType && type != kPlacementType) {
        result[kErrorKey] = kUnknownTypeText + type;
        return;
    }
    result[kTypeKey] = type;
}

} // namespace OndrixService::EntityLink
