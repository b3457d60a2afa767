#pragma once

namespace OndrixUsbLibrary {

// Told of every arrival and removal of a USB device, on the manager's notification thread.
class IUsbObserver {
public:
    virtual ~IUsbObserver() = default;
    virtual void devicesChanged() = 0;
};

} // namespace OndrixUsbLibrary
