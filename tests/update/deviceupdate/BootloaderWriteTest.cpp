// The host's firmware writer against the simulated bootloader's write task, packet by packet: the
// two sides must agree on the zero padding and on where the firmware ends. And the bootloader's
// serial number, which the host must read as the application's.
#include "FakeDeviceNetwork.h"

#include "usb/Simulator/SimulatedBootloader.h"
#include <deviceupdate/DeviceIdMdn5.h>
#include <deviceupdate/DeviceUpdater.h>

#include <gtest/gtest.h>

using namespace DeviceUpdateTest;
using namespace Ondrix::DeviceUpdate;
namespace Sim = OndrixUsbLibrary::Simulator;

namespace {

// Runs the host's DeviceUpdater and DeviceIdMdn5 against a simulated bootloader, joined by a fake
// network. In the write test the packets of the host go to a FirmwareWriteSession, and its answers
// become the batch the host reads next, so one run shows both the host's result code and the
// version the session accepted. The serial test builds the bootloader's form of a number and lets
// the host's reader turn it back into text.
constexpr NodeHandle kNode = 1;

// Byte i is i * 7 modulo 256, so byte 37 is 259 - 256 = 3. As 7 is odd, no value repeats within
// 256 bytes, and neighbouring packets differ.
Bytes payloadOf(size_t size) {
    Bytes payload(size);
    for (size_t i = 0; i < size; ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    return payload;
}

} // namespace

TEST(BootloaderWrite, HostWriterAgainstTheSimulatedBootloader) {
    // Around the payload come 9 + 5 + 4 bytes, the 5 being the length of "2.0.1", which makes 418.
    // That is three 128-byte packets and 34 bytes, or thirteen 32-byte packets and 2, so both
    // sizes end in a padded packet.
    const Bytes good = Sim::buildFirmware("2.0.1", payloadOf(400));
    Bytes badCrc = good;
    badCrc[20] ^= 0xFF;
    Bytes badHeader = good;
    badHeader[0] = 'X';
    // Exactly two 128-byte packets: the last one completes it with no padding.
    const Bytes whole256 = Sim::buildFirmware("2.0.1", payloadOf(256 - 9 - 5 - 4));
    ASSERT_EQ(whole256.size(), 256u);
    struct Case {
        const char* name;
        Bytes firmware;
        const char* task;
        Sim::BootloaderFaults faults;
        FirmwareWriteResult expected;
        // Separate from the result code: when the end goes unanswered, the host reports no answer
        // although the bootloader has taken the firmware.
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"128-byte packets", good, "FirmwareWrite128", {}, 1, true},
        {"32-byte packets", good, "FirmwareWrite32", {}, 1, true},
        {"firmware that fills its last packet", whole256, "FirmwareWrite128", {}, 1, true},
        {"a wrong CRC", badCrc, "FirmwareWrite128", {}, Sim::kFirmwareRejected, false},
        {"a wrong header ends the write at the first packet",
         badHeader,
         "FirmwareWrite128",
         {},
         Sim::kFirmwareRejected,
         false},
        {"the device refuses", good, "FirmwareWrite128", {true, false, false}, Sim::kFirmwareRejected, false},
        // The host gives up after the first unanswered packet.
        {"a silent bootloader", good, "FirmwareWrite128", {false, true, false}, kFirmwareNoAnswer, false},
        {"an unanswered end", good, "FirmwareWrite128", {false, false, true}, kFirmwareNoAnswer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session carries state between packets, so each case gets its own. The script's
        // lambda refers to it, so it must outlive the network and updater declared below.
        Sim::FirmwareWriteSession bootloader(c.faults);
        TaskScript script;
        script.after = TaskScript::After::Silent;
        script.answer = [&](const FakePacket& packet) {
            Batch batch;
            for (const Sim::BootloaderAnswer& answer :
                 bootloader.onPacket(packet.data.data(), packet.data.size()))
                batch.push_back({answer.type, answer.data});
            return batch;
        };
        auto fake = makeInterfaced<FakeNetwork>();
        fake->nodes[kNode].tasks[c.task] = script;
        DeviceUpdater updater(fake->network(), shortUpdateLimits());
        EXPECT_EQ(updater.writeFirmware(kNode, c.firmware, nullptr), c.expected);
        EXPECT_EQ(bootloader.acceptedVersion().has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(*bootloader.acceptedVersion(), "2.0.1");
        }
    }
}

TEST(BootloaderWrite, SerialNumberOfTheBootloader) {
    struct Case {
        std::string serial;
        Bytes form;
    };
    // The form is a 4-byte count and 16 data bytes: "0A1B2C" gives 3, three bytes and 13 zeros.
    // Text that is empty, odd in length, lower-case, not hexadecimal or above 32 digits gives an
    // empty form.
    const std::vector<Case> cases = {
        {"0A1B2C", concat({le32(3), {0x0A, 0x1B, 0x2C}, Bytes(13, 0)})},
        {std::string(32, 'F'), concat({le32(16), Bytes(16, 0xFF)})},
        {"", {}},
        {"ABC", {}},
        {"0a1b", {}},
        {"SN0001", {}},
        {std::string(34, 'F'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        const Bytes form = Sim::longSerialForm(c.serial);
        EXPECT_EQ(form, c.form);
        if (form.empty())
            continue;
        // The host reads it back as the same text.
        auto fake = makeInterfaced<FakeNetwork>();
        fake->nodes[kNode].tasks["Mdn5Serial"].batches = {{FakePacket{3, form}}};
        DeviceIdMdn5 reader(fake->network(), shortUpdateLimits().identity);
        EXPECT_EQ(reader.getSerialNumber(kNode), c.serial);
    }
}
