// The device tasks of firmware updates and of older devices' identity, by their GUIDs: the host's
// update library runs them and the simulated device answers them.
#pragma once

#include <Ondrix/DeviceNetwork/Types.h>

namespace Ondrix::DeviceUpdate {

// The 16 bytes of a GUID text "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx": the first group as a
// little-endian uint32, the next two as little-endian uint16, then the last eight bytes in text
// order. The texts are the library's own constants, so a malformed one fails to compile.
constexpr DeviceNetwork::TaskId parseGuid(const char (&text)[37]) {
    return DeviceNetwork::TaskId::parse(text);
}

// The key/value identity task of second-generation devices.
inline constexpr DeviceNetwork::TaskId Mdn6PropertyTaskId = parseGuid("09a6cdf7-4661-4571-9746-26debb92df46");
// Third-generation identity tasks: serial number (long and short form), hardware and firmware
// name with version.
inline constexpr DeviceNetwork::TaskId Mdn5SerialTaskId = parseGuid("f044ff4e-2b62-4c9f-a0a1-1968b8cf8752");
inline constexpr DeviceNetwork::TaskId Mdn5ShortSerialTaskId =
    parseGuid("39e6d864-51fb-44c5-9f78-6e523d3f3b27");
inline constexpr DeviceNetwork::TaskId Mdn5HardwareTaskId = parseGuid("19fc608f-488f-497b-a308-835ab84c3306");
inline constexpr DeviceNetwork::TaskId Mdn5FirmwareTaskId = parseGuid("12e77643-4999-4814-8bda-5ad3ebb34e6e");

// Starting it makes a running node reboot into its bootloader; nothing is sent on it.
inline constexpr DeviceNetwork::TaskId BootloaderSwitchTaskId =
    parseGuid("f4b908ed-ad1e-4581-a2e9-b9217e2e5de1");
// The bootloader's firmware write tasks, taking 128-byte or 32-byte packets; the larger is preferred.
inline constexpr DeviceNetwork::TaskId FirmwareWrite128TaskId =
    parseGuid("894dc083-e62a-4085-b261-92ea2a7c82ee");
inline constexpr DeviceNetwork::TaskId FirmwareWrite32TaskId =
    parseGuid("f4b908ed-ad1e-4581-a2e9-b9217e2e5de0");
// Takes a 32-byte device key in one packet.
inline constexpr DeviceNetwork::TaskId SetKeyTaskId = parseGuid("3588d45b-0d36-4a49-bb6a-30199f0c4cd8");

} // namespace Ondrix::DeviceUpdate
