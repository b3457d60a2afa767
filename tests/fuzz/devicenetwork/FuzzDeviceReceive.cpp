// A device's receive path after the start of stream, with the real address table, receiving
// streams, nodes and node table: arbitrary device bytes must end in nodes, refused packets or a
// failed link, never in a crash or a hang. NodeUids count 1, 2, 3 ... so that inputs can answer
// them.
//
// Input: byte 0 chooses the transfer size (1-64 bytes, 0 = the whole input at once), the rest is
// the device's byte stream.

#include "link/InDeviceBlender.h"
#include "link/LinkParser.h"
#include "nodes/DeviceBox.h"
#include "nodes/HostSyncBlender.h"

#include <algorithm>
#include <memory>

using namespace Ondrix::DeviceNetwork;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t transfer = data[0] % 65;
    ++data;
    --size;
    NodeUid next = 0;
    auto box = Ondrix::InterfaceContract::makeInterfaced<DeviceBox>([&next] { return ++next; });
    HostSyncBlender sync(box);
    auto blender = std::make_unique<DeviceBlender>(sync);
    LinkParser parser(*blender);
    try {
        if (transfer == 0) {
            parser.parse(data, size);
        } else {
            for (std::size_t at = 0; at < size; at += transfer)
                parser.parse(data + at, std::min(transfer, size - at));
        }
    } catch (const std::exception&) {
        // The read thread's failure path follows.
    }
    // However the link ended: every stream reset, every node told, as the read thread does.
    parser.reset();
    blender->reset();
    sync.release();
    return 0;
}
