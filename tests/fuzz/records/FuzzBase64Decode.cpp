#include "records/Base64.h"

#include <cstdlib>
#include <stdexcept>

using namespace Ondrix::Records;

// Decoding any text either fails with its one error or gives bytes that encode to a text that
// decodes to the same bytes; encoding the input bytes always decodes back to them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto bytes = Base64::decode(text);
        if (Base64::decode(Base64::encode(bytes)) != bytes) {
            std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    const std::vector<uint8_t> raw(data, data + size);
    if (Base64::decode(Base64::encode(raw)) != raw) {
        std::abort();
    }
    return 0;
}
