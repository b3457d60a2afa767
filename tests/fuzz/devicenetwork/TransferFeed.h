#pragma once
// The input form shared by the fuzzers of the device's receive path: byte 0 chooses the transfer
// size (1-64 bytes, 0 = the whole input at once), the rest is the device's byte stream, handed to
// the parser one transfer at a time as the read thread would.

#include "link/LinkParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Ondrix::DeviceNetwork::Fuzzing {

// The parser's exceptions reach the caller, which follows them with its own failure path.
inline void feedTransfers(LinkParser& parser, const uint8_t* data, std::size_t size) {
    if (size == 0)
        return;
    const std::size_t transfer = data[0] % 65;
    ++data;
    --size;
    if (transfer == 0) {
        parser.parse(data, size);
        return;
    }
    for (std::size_t at = 0; at < size; at += transfer)
        parser.parse(data + at, std::min(transfer, size - at));
}

} // namespace Ondrix::DeviceNetwork::Fuzzing
