/*
 * Stores the bar length and then the proportion as bare floats with no version in front, so the
 * bytes alone cannot reveal another layout and the caller must choose this reader by kind.
 */
#include "records/VuntEnvironmentFlexible.h"

namespace Ondrix::Records {

Serialization::Bytes VuntEnvironmentFlexible::serialize() const {
    Serialization::Bytes out;
    // Two four-byte floats: 2 * 4 = 8.
    out.reserve(kSize);
    Serialization::writeFloat(out, barLength);
    Serialization::writeFloat(out, barProportion);
    return out;
}

VuntEnvironmentFlexible VuntEnvironmentFlexible::deserialize(Serialization::Reader& reader) {
    VuntEnvironmentFlexible record;
    record.barLength = reader.readFloat();
    record.barProportion = reader.readFloat();
    return record;
}

VuntEnvironmentFlexible VuntEnvironmentFlexible::deserialize(const Serialization::Bytes& block) {
    Serialization::Reader reader(block);
    return deserialize(reader);
}

} // namespace Ondrix::Records
