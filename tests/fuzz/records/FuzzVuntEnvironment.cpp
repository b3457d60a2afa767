#include "records/VuntEnvironment.h"
#include "records/VuntEnvironmentFlexible.h"
#include "records/VuntEnvironmentRigid.h"

#include <cstdlib>
#include <stdexcept>

using namespace Ondrix::Records;

// The container as it comes from storage or a link, then its payload by kind. A record that
// reads must write back to a block that reads to the same record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Serialization::Reader reader(data, size);
    VuntEnvironment record;
    try {
        record = VuntEnvironment::deserialize(reader);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (!(VuntEnvironment::deserialize(record.serialize()) == record)) {
        std::abort();
    }
    try {
        if (record.kind == "Rigid") {
            VuntEnvironmentRigid::deserialize(record.data);
        } else {
            VuntEnvironmentFlexible::deserialize(record.data);
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
