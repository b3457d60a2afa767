/*
 * Feeds arbitrary bytes to the flexible environment reader: a record it accepts must serialize
 * back to the first kSize input bytes, and a std::runtime_error counts as a refusal.
 */
#include "records/VuntEnvironmentFlexible.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

using namespace Ondrix::Records;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Serialization::Reader reader(data, size);
    try {
        const auto record = VuntEnvironmentFlexible::deserialize(reader);
        // Floats go through as bits, NaNs included.
        if (std::memcmp(record.serialize().data(), data, VuntEnvironmentFlexible::kSize) != 0) {
            std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
