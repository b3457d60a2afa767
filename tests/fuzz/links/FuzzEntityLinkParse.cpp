#include "links/EntityLink.h"
#include "links/EntityPayload.h"

#include <cstdlib>
#include <string>

using namespace OndrixService;

namespace {

bool isWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

// Any text parses without a crash; every parameter found is a word name with a non-empty value
// of word characters and "-" (the entity name: any bytes, its escapes read); the type path alone
// gives the type or the unknown-type error; a payload is checked and decoded without a crash; a
// link rebuilt from what was found parses back to the same type, payload and name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    EntityLink::Entries parameters = EntityLink::scanParameters(text);
    for (const auto& entry : parameters) {
        check(!entry.first.empty() && !entry.second.empty());
        for (char c : entry.first) {
            check(isWordChar(c));
        }
        if (entry.first == EntityLink::kNameKey) {
            continue;
        }
        for (char c : entry.second) {
            check(isWordChar(c) || c == '-');
        }
    }

    EntityLink::Entries result;
    EntityLink::parse(text, result);
    check(!result.empty());
    if (text.empty() || text.size() > EntityLink::kMaxLinkBytes) {
        check(result.size() == 1 && result.count(EntityLink::kErrorKey) == 1);
        return 0;
    }
    // A link may carry parameters named "type" or "error" itself; only the type path decides.
    std::string pathType;
    const auto payload = parameters.find(EntityLink::kDataKey);
    if (payload == parameters.end() || !EntityLink::findEntityType(text, pathType)) {
        return 0;
    }
    if (pathType != EntityLink::kEnvironmentType && pathType != EntityLink::kPlacementType) {
        check(result.at(EntityLink::kErrorKey) == EntityLink::kUnknownTypeText + pathType);
        return 0;
    }
    check(result.at(EntityLink::kTypeKey) == pathType);
    const bool valid = EntityPayload::isValid(payload->second);
    const auto raw = EntityPayload::decode(payload->second);
    if (valid && raw) {
        check(EntityPayload::encode(*raw).size() <= payload->second.size());
    }
    const auto name = parameters.find("name");
    const std::string nameText = name != parameters.end() ? name->second : std::string();
    EntityLink::Entries again;
    EntityLink::parse(EntityLink::build("x/ondrixservice/", pathType, payload->second, nameText,
                                        parameters.count("silent") != 0,
                                        parameters.count("setAsDefault") != 0),
                      again);
    check(again.at(EntityLink::kTypeKey) == pathType);
    check(again.at(EntityLink::kDataKey) == payload->second);
    check(nameText.empty() || again.at("name") == nameText);
    return 0;
}
