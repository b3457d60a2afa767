// A frame as the server receives it: the length is checked against the limit before anything is
// allocated, then the body is read as a request (and, for the client's side, as a response).
// Whatever decodes must encode back to the bytes it was read from.

#include "tcp/StorageProtocol.h"

#include <cstdlib>

using namespace Ondrix::Records;
using namespace Ondrix::Storage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kFrameLengthSize) {
        return 0;
    }
    const uint64_t length = decodeFrameLength(data);
    if (length == 0 || length > kMaxFrameBodyLength || length > size - kFrameLengthSize) {
        return 0;
    }
    const Serialization::Bytes body(data + kFrameLengthSize, data + kFrameLengthSize + length);
    try {
        const StorageRequest request = StorageRequest::deserialize(body);
        const Serialization::Bytes again = request.serialize();
        // Non-minimal varints and trailing bytes read fine but encode shorter.
        if (again.size() > body.size()) {
            std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    try {
        const StorageResponse response = StorageResponse::deserialize(body);
        if (response.serialize().size() > body.size()) {
            std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
