// The link parser over arbitrary device bytes, cut into transfers at arbitrary places: it either
// delivers packets of exactly their declared size or stops with a link protocol error.
//
// Input: see TransferFeed.h. Data streams 0-14 are registered with sizes id * 17 (up to 238 bytes);
// 15-29 are not, so their data is a protocol error.

#include "TransferFeed.h"
#include "link/InDeviceBlender.h"
#include "link/LinkParser.h"

#include <cstdlib>
#include <memory>

using namespace Ondrix::DeviceNetwork;

namespace {

class CheckingStream final : public IStreamBlender {
public:
    explicit CheckingStream(const StreamTable& table) : m_table(table) {}
    bool accept(uint8_t kind, const uint8_t* payload, uint32_t size) override {
        const uint32_t expected =
            isControlKind(kind) ? kControlPayloadSizes[kind] : static_cast<uint32_t>(payloadSize(kind));
        if (size != expected)
            std::abort();
        // Touch every byte the packet claims, so the sanitizer sees a read past the data.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < size; ++i)
            sum = static_cast<uint8_t>(sum + payload[i]);
        return kind != kindByte(PacketKind::ConnectRequest) && !(kind >= 8 && kind < kControlKindCount);
    }
    int payloadSize(uint8_t kind) const override {
        const StreamBlock* block = m_table.find(static_cast<uint8_t>(kind - kFirstDataKind));
        return block ? block->size : -1;
    }

private:
    StreamTable m_table;
};

class Sync final : public IDeviceSyncBlender {
public:
    Sync() {
        for (uint8_t id = 0; id < 15; ++id)
            table.registerBlock(StreamBlock{id, static_cast<uint8_t>(id * 17), 0});
    }
    std::shared_ptr<IStreamBlender> createStream(OutgoingStream&, IDeviceBlender&) override {
        return std::make_shared<CheckingStream>(table);
    }
    StreamTable table;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Sync* sync = new Sync();
    auto blender = std::make_unique<DeviceBlender>(*sync);
    LinkParser parser(*blender);
    try {
        Fuzzing::feedTransfers(parser, data, size);
    } catch (const LinkProtocolError&) {
    }
    return 0;
}
