/*
 * Stores the kind string and the kind's own record behind a version varint; the inner record
 * passes through as undecoded bytes.
 */
#include "records/VuntEnvironment.h"

namespace Ondrix::Records {

Serialization::Bytes VuntEnvironment::serialize() const {
    Serialization::Bytes out;
    out.reserve(1 + Serialization::kMaxVarintBytes * 2 + kind.size() + data.size());
    Serialization::writeVarint(out, kVersion);
    Serialization::writeString(out, kind);
    Serialization::writeBytes(out, data);
    return out;
}

VuntEnvironment VuntEnvironment::deserialize(Serialization::Reader& reader) {
    // The version is checked before any field is read, so another layout is refused, not misread.
    if (reader.readVarint() != kVersion) {
        Serialization::throwNeedVersionConverter();
    }
    VuntEnvironment record;
    record.kind = reader.readString();
    record.data = reader.readBytes();
    return record;
}

VuntEnvironment VuntEnvironment::deserialize(const Serialization::Bytes& block) {
    // Bytes after the record stay unread and raise no error.
    Serialization::Reader reader(block);
    return deserialize(reader);
}

} // namespace Ondrix::Records
