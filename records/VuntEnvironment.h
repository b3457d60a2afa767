#pragma once

#include "records/Serialization.h"

#include <string>

namespace Ondrix::Records {

// The environment container: the environment's kind and the kind's own record as an opaque
// block. Versioned record, version 0.
struct VuntEnvironment {
    static constexpr uint64_t kVersion = 0;

    std::string kind;
    Serialization::Bytes data;

    Serialization::Bytes serialize() const;
    static VuntEnvironment deserialize(Serialization::Reader& reader);
    static VuntEnvironment deserialize(const Serialization::Bytes& block);

    bool operator==(const VuntEnvironment& other) const { return kind == other.kind && data == other.data; }
};

} // namespace Ondrix::Records
