/*
 * Converts rigid environments to and from their wire bytes, and record bars to and from RigidBar.
 * Reading begins with the version varint: 1 leads straight to the field reader, while 0 is read as
 * the older record and then converted with geometry from the scheme table. The encoding has no
 * tags, so each pair of write and read functions must keep the same field order. Both versions
 * share the size and bar helpers, so a change to those alters both formats.
 */
#include "records/VuntEnvironmentRigid.h"

#include "records/VuntEnvironmentRigidScheme.h"

namespace Ondrix::Records {

namespace {

// A coordinate below 128 takes one byte, but a negative one takes ten: -1 is held as 2^64 - 1.
void writeBars(Serialization::Bytes& out, const std::vector<VuntEnvironmentRigidBar>& bars) {
    Serialization::writeVarint(out, bars.size());
    for (const auto& bar : bars) {
        Serialization::writeVarint(out, bar.x);
        Serialization::writeVarint(out, bar.y);
        Serialization::writeUint8(out, bar.properties);
    }
}

std::vector<VuntEnvironmentRigidBar> readBars(Serialization::Reader& reader) {
    // The count comes from the block, so it is bounded before memory is reserved for it: with 30
    // bytes left, 11 bars would need at least 33 and are refused.
    const std::size_t count = reader.readCount(VuntEnvironmentRigidBar::kMinSize);
    std::vector<VuntEnvironmentRigidBar> bars;
    bars.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        VuntEnvironmentRigidBar bar;
        bar.x = reader.readVarint();
        bar.y = reader.readVarint();
        bar.properties = reader.readUint8();
        bars.push_back(bar);
    }
    return bars;
}

void writeSize(Serialization::Bytes& out, const VuntEnvironmentRigidSize& size) {
    Serialization::writeVarint(out, size.x);
    Serialization::writeVarint(out, size.y);
}

VuntEnvironmentRigidSize readSize(Serialization::Reader& reader) {
    VuntEnvironmentRigidSize size;
    size.x = reader.readVarint();
    size.y = reader.readVarint();
    return size;
}

std::vector<RigidBar> toRigidBars(const std::vector<VuntEnvironmentRigidBar>& bars) {
    std::vector<RigidBar> result;
    result.reserve(bars.size());
    for (const auto& bar : bars) {
        // Higher bits are dropped without an error: 2^64 - 1 becomes -1, and 2^32 + 5 becomes 5.
        result.push_back(RigidBar{static_cast<int32_t>(static_cast<uint32_t>(bar.x)),
                                  static_cast<int32_t>(static_cast<uint32_t>(bar.y)), bar.properties});
    }
    return result;
}

std::vector<VuntEnvironmentRigidBar> fromRigidBars(const std::vector<RigidBar>& bars) {
    std::vector<VuntEnvironmentRigidBar> result;
    result.reserve(bars.size());
    for (const auto& bar : bars) {
        // The sign fills the upper half: -2 becomes 2^64 - 2, whose low 32 bits give -2 again in
        // toRigidBars, so a field bar survives the round trip.
        result.push_back(VuntEnvironmentRigidBar{static_cast<uint64_t>(static_cast<int64_t>(bar.x)),
                                                 static_cast<uint64_t>(static_cast<int64_t>(bar.y)),
                                                 bar.properties});
    }
    return result;
}

} // namespace

// This order is the version 1 format itself. Adding, moving or dropping a field here makes stored
// version 1 records unreadable unless the version changes too.
void VuntEnvironmentRigid::serializeFields(Serialization::Bytes& out) const {
    Serialization::writeString(out, schemeName);
    writeSize(out, size);
    Serialization::writeFloat(out, barLength);
    Serialization::writeFloat(out, barProportion);
    Serialization::writeFloat(out, barSlope);
    Serialization::writeFloat(out, barOffset.x);
    Serialization::writeFloat(out, barOffset.y);
    Serialization::writeBool(out, ceiling);
    Serialization::writeFloat(out, height);
    Serialization::writeFloat(out, cellSize);
    writeBars(out, bars);
}

Serialization::Bytes VuntEnvironmentRigid::serialize() const {
    Serialization::Bytes out;
    // Version, name, size, 7 floats, flag, bar count, and at most 21 bytes per bar.
    out.reserve(1 + 10 + schemeName.size() + 20 + 28 + 1 + 10 + bars.size() * 21);
    Serialization::writeVarint(out, kVersion);
    serializeFields(out);
    return out;
}

// Expects the version to have been consumed already. A block that ends early throws from the read
// that runs out, so no half-filled record is returned.
VuntEnvironmentRigid VuntEnvironmentRigid::deserializeFields(Serialization::Reader& reader) {
    VuntEnvironmentRigid record;
    record.schemeName = reader.readString();
    record.size = readSize(reader);
    record.barLength = reader.readFloat();
    record.barProportion = reader.readFloat();
    record.barSlope = reader.readFloat();
    record.barOffset.x = reader.readFloat();
    record.barOffset.y = reader.readFloat();
    record.ceiling = reader.readBool();
    record.height = reader.readFloat();
    record.cellSize = reader.readFloat();
    record.bars = readBars(reader);
    return record;
}

VuntEnvironmentRigid VuntEnvironmentRigid::deserialize(Serialization::Reader& reader) {
    // Kept in a variable because reading moves the cursor: a second readVarint for the next
    // comparison would consume the first field.
    const uint64_t version = reader.readVarint();
    if (version == kVersion) {
        return deserializeFields(reader);
    }
    if (version == VuntEnvironmentRigidV0::kVersion) {
        return VuntEnvironmentRigidV0::deserializeFields(reader).convert();
    }
    // Does not return, which is why the function needs no value here.
    Serialization::throwNeedVersionConverter();
}

VuntEnvironmentRigid VuntEnvironmentRigid::deserialize(const Serialization::Bytes& block) {
    Serialization::Reader reader(block);
    return deserialize(reader);
}

std::vector<RigidBar> VuntEnvironmentRigid::toRigidBars() const {
    // The qualification is needed: inside the class, the plain name finds this member, which takes
    // no argument, and hides the free function.
    return Records::toRigidBars(bars);
}

// Replaces the whole bar list and leaves the size and geometry as they are.
void VuntEnvironmentRigid::fromRigidBars(const std::vector<RigidBar>& rigidBars) {
    bars = Records::fromRigidBars(rigidBars);
}

Serialization::Bytes VuntEnvironmentRigidV0::serialize() const {
    Serialization::Bytes out;
    Serialization::writeVarint(out, kVersion);
    Serialization::writeString(out, schemeName);
    writeSize(out, size);
    writeBars(out, bars);
    return out;
}

// The bars follow the size directly; version 1 puts its geometry, ceiling flag and height between
// them.
VuntEnvironmentRigidV0 VuntEnvironmentRigidV0::deserializeFields(Serialization::Reader& reader) {
    VuntEnvironmentRigidV0 record;
    record.schemeName = reader.readString();
    record.size = readSize(reader);
    record.bars = readBars(reader);
    return record;
}

VuntEnvironmentRigidV0 VuntEnvironmentRigidV0::deserialize(Serialization::Reader& reader) {
    // Accepts version 0 alone; a block that may hold either version goes through
    // VuntEnvironmentRigid::deserialize.
    if (reader.readVarint() != kVersion) {
        Serialization::throwNeedVersionConverter();
    }
    return deserializeFields(reader);
}

VuntEnvironmentRigid VuntEnvironmentRigidV0::convert() const {
    VuntEnvironmentRigid record;
    record.schemeName = schemeName;
    record.size = size;
    // The trip through 32 bits brings each coordinate to the sign-extended form: 2^32 - 1 becomes
    // 2^64 - 1, and 2^32 + 3 becomes 3. This matters because bars are compared on all 64 bits.
    record.bars = Records::fromRigidBars(Records::toRigidBars(bars));
    // An unknown name is not an error: the bars and size are kept, and the geometry stays at its
    // zero defaults.
    if (const auto scheme = VuntEnvironmentRigidScheme::find(schemeName)) {
        record.barLength = scheme->barLength;
        record.barProportion = scheme->barProportion;
        record.barSlope = scheme->barSlope;
        record.barOffset.x = scheme->barOffset.x;
        record.barOffset.y = scheme->barOffset.y;
        record.cellSize = scheme->cellSize;
    }
    record.ceiling = false;
    record.height = 0;
    return record;
}

} // namespace Ondrix::Records
