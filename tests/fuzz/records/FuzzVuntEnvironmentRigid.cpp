#include "records/VuntEnvironmentRigid.h"

#include <cstdlib>
#include <stdexcept>

using namespace Ondrix::Records;

// Any version the reader takes (0 converted, 1 direct) writes as version 1, and that block reads
// and writes back to itself. Bars survive the trip through the field's RigidBar values when
// their coordinates fit 32 bits signed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Serialization::Reader reader(data, size);
    VuntEnvironmentRigid record;
    try {
        record = VuntEnvironmentRigid::deserialize(reader);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const auto bytes = record.serialize();
    const auto again = VuntEnvironmentRigid::deserialize(bytes);
    if (again.serialize() != bytes || again.bars.size() != record.bars.size()) {
        std::abort();
    }
    VuntEnvironmentRigid copy = record;
    copy.fromRigidBars(record.toRigidBars());
    if (copy.toRigidBars() != record.toRigidBars()) {
        std::abort();
    }
    return 0;
}
