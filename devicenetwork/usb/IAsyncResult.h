#pragma once

#include <cstdint>

namespace OndrixUsbLibrary {

// One transfer in flight. Destroying a result whose transfer has not ended cancels the transfer
// and waits until the backend no longer touches its buffer.
class IAsyncResult {
public:
    virtual ~IAsyncResult() = default;
    // Blocks until the transfer ends; answers the bytes transferred (0 for a zero-length packet).
    // Throws when the transfer failed or the device was closed.
    virtual uint32_t wait() = 0;
};

} // namespace OndrixUsbLibrary
