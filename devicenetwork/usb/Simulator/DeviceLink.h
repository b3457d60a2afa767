#pragma once
// The device's side of the link framing, written apart from the host's: it reads the host's
// packets (full and compressed headers, data sized by the streams the host announced) and writes
// the device's own packets, with compressed headers when asked.

#include "usb/Simulator/SimulatorConfig.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace OndrixUsbLibrary::Simulator {

namespace Wire {
enum : uint8_t {
    Connect = 0,
    ConnectRequest = 1,
    ConnectResponse = 2,
    Disconnect = 3,
    StatusTask = 4,
    SupportedTask = 5,
    Broadcast = 6,
    FeatureRequest = 7,
    FirstData = 16,
};
enum : uint8_t { Created = 0, Run = 1, Finished = 2, Fail = 3 };
constexpr uint32_t kStateStream = 1u << 31;
constexpr uint32_t kHostWrites = 1u << 30;
// The payload size of a control kind (0-15).
std::size_t controlSize(uint8_t kind);
} // namespace Wire

class DeviceLinkReader {
public:
    using PacketHandler = std::function<void(uint8_t address, uint8_t kind, const Bytes& payload)>;

    // Reads the host's bytes of one transfer; hands each complete packet on in order and keeps a
    // partial one. Throws std::runtime_error at bytes it cannot read (an unknown kind, data of a
    // stream the host never announced); nothing after them can be read.
    void feed(const uint8_t* data, std::size_t size, const PacketHandler& onPacket);
    void restart();

private:
    // -1: the host has no stream of that id on that address.
    std::array<std::array<int16_t, 30>, 128> m_hostStreams = blankTables();
    Bytes m_held;
    uint8_t m_lastAddress = 0;

    static std::array<std::array<int16_t, 30>, 128> blankTables();
};

class DeviceLinkWriter {
public:
    explicit DeviceLinkWriter(bool compressHeaders) : m_compress(compressHeaders) {}

    void write(uint8_t address, uint8_t kind, const Bytes& payload);
    // Bytes as they are, outside the framing (for faults).
    void writeRaw(const Bytes& bytes);
    Bytes take();
    bool empty() const { return m_out.empty(); }
    void restart();

private:
    bool m_compress;
    int m_lastAddress = -1;
    Bytes m_out;
};

} // namespace OndrixUsbLibrary::Simulator
