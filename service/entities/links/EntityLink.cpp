#include "links/EntityLink.h"

#include <cstdlib>
#include <cstring>

namespace OndrixService::EntityLink {
namespace {

constexpr const char* kLinkMarkers[] = {"ondrixservice/", "vuntsystem/"};

bool isWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool isValueChar(char c) {
    return isWordChar(c) || c == '-';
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
    while (!host.empty() && host.back() == '/') {
        host.pop_back();
    }
    return host + kLinkPath;
}

std::string build(const std::string& prefix, const std::string& type, const std::string& data,
                  const std::string& name, bool silent, bool setAsDefault) {
    std::string link = prefix + type + "?data=" + data;
    if (!name.empty()) {
        link += "&name=" + name;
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
        if (nameEnd + 1 < size && text[nameEnd] == '=' && isValueChar(text[nameEnd + 1])) {
            std::size_t valueEnd = nameEnd + 1;
            while (valueEnd < size && isValueChar(text[valueEnd])) {
                ++valueEnd;
            }
            entries[text.substr(at, nameEnd - at)] = text.substr(nameEnd + 1, valueEnd - nameEnd - 1);
            at = valueEnd;
        } else {
            at = nameEnd;
        }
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
    if (result.find(kDataKey) == result.end()) {
        result[kErrorKey] = kNoDataText;
        return;
    }
    std::string type;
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
