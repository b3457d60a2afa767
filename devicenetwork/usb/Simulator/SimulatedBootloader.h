#pragma once
// The firmware write task of the simulated device's bootloader, as the device side runs it: it
// collects the host's packets and answers each one. Kept apart from the node's plumbing so that
// the host's writer can be tested against it packet by packet.
//
// End rule: the firmware's header (SimulatedFirmware.h) says how long it is. Each packet that
// leaves it incomplete is answered with a go-on (type 1, data {1}); the packet that completes it
// is answered with the result (type 2, data {1} when length and CRC match, else
// kFirmwareRejected). A header that is wrong from the start is answered with the rejection at
// once. Bytes after the firmware's end are the last packet's zero padding and are ignored.

#include "usb/Simulator/SimulatedFirmware.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OndrixUsbLibrary::Simulator {

inline constexpr uint8_t kFirmwareAccepted = 1;
// The device's failure code for firmware it will not run.
inline constexpr uint8_t kFirmwareRejected = 3;

// How a simulated bootloader misbehaves; all off by default.
struct BootloaderFaults {
    bool rejectFirmware = false; // the complete firmware is answered kFirmwareRejected
    bool silent = false;         // no packet is ever answered
    bool unansweredEnd = false;  // go-ons as usual, but the packet that completes the firmware
                                 // gets no answer
};

struct BootloaderAnswer {
    uint8_t type;
    std::vector<uint8_t> data;
};

class FirmwareWriteSession {
public:
    explicit FirmwareWriteSession(BootloaderFaults faults = {}) : m_faults(faults) {}

    // The answers to one host packet (type 0, the task's packet size); none once the write has
    // ended or when the bootloader is silent.
    std::vector<BootloaderAnswer> onPacket(const uint8_t* data, size_t size);

    bool ended() const { return m_ended; }
    // Set once complete firmware was accepted: the version the device then runs.
    const std::optional<std::string>& acceptedVersion() const { return m_acceptedVersion; }
    size_t bytesReceived() const { return m_received.size(); }

private:
    const BootloaderFaults m_faults;
    std::vector<uint8_t> m_received;
    bool m_ended = false;
    std::optional<std::string> m_acceptedVersion;
};

// The long serial form of the third device generation (count, then 16 bytes) whose bytes, as
// uppercase hexadecimal text, read as `serialText`; empty when the text is not an even number of
// uppercase hexadecimal digits (2 to 32). A bootloader tells the application's serial number this way.
std::vector<uint8_t> longSerialForm(const std::string& serialText);

} // namespace OndrixUsbLibrary::Simulator
