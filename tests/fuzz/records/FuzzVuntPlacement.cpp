#include "records/VuntPlacement.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

using namespace Ondrix::Records;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Serialization::Reader reader(data, size);
    try {
        const auto record = VuntPlacement::deserialize(reader);
        const auto bytes = record.serialize();
        // Version 0 is the single byte 00 however it was spelled; the floats follow as bits.
        if (bytes.size() != VuntPlacement::kSize ||
            std::memcmp(bytes.data() + 1, reader.position() - 24, 24) != 0) {
            std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
