/*
 * Encodes a pose as a version varint and six floats, position before rotation, each as x, y, z.
 * The static serialize does the writing for both overloads, and reading mirrors it after the
 * version check.
 */
#include "records/VuntPlacement.h"

namespace Ondrix::Records {

namespace {

void writeVector(Serialization::Bytes& out, const VuntPlacement::Vector3& v) {
    Serialization::writeFloat(out, v.x);
    Serialization::writeFloat(out, v.y);
    Serialization::writeFloat(out, v.z);
}

// Separate statements fix the read order; reads placed as arguments of one call could run in any
// order.
VuntPlacement::Vector3 readVector(Serialization::Reader& reader) {
    VuntPlacement::Vector3 v;
    v.x = reader.readFloat();
    v.y = reader.readFloat();
    v.z = reader.readFloat();
    return v;
}

} // namespace

Serialization::Bytes VuntPlacement::serialize(const Vector3& position, const Vector3& rotation) {
    Serialization::Bytes out;
    // One byte for version 0 plus six four-byte floats: 1 + 24 = 25.
    out.reserve(kSize);
    Serialization::writeVarint(out, kVersion);
    writeVector(out, position);
    writeVector(out, rotation);
    return out;
}

Serialization::Bytes VuntPlacement::serialize() const {
    return serialize(position, rotation);
}

VuntPlacement VuntPlacement::deserialize(Serialization::Reader& reader) {
    // Any version but 0 throws before a float is read.
    if (reader.readVarint() != kVersion) {
        Serialization::throwNeedVersionConverter();
    }
    VuntPlacement record;
    record.position = readVector(reader);
    record.rotation = readVector(reader);
    return record;
}

VuntPlacement VuntPlacement::deserialize(const Serialization::Bytes& block) {
    Serialization::Reader reader(block);
    return deserialize(reader);
}

} // namespace Ondrix::Records
