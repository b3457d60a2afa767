// A device's receive path after the start of stream, with the real address table, receiving
// streams, nodes and node table: arbitrary device bytes must end in nodes, refused packets or a
// failed link, never in a crash or a hang. NodeUids count 1, 2, 3 ... so that inputs can answer
// them. Input: see TransferFeed.h.

#include "TransferFeed.h"
#include "link/InDeviceBlender.h"
#include "link/LinkParser.h"
#include "nodes/DeviceBox.h"
#include "nodes/HostSyncBlender.h"

#include <memory>

using namespace Ondrix::DeviceNetwork;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    NodeUid next = 0;
    auto box = Ondrix::InterfaceContract::makeInterfaced<DeviceBox>([&next] { return ++next; });
    HostSyncBlender sync(box);
    auto blender = std::make_unique<DeviceBlender>(sync);
    LinkParser parser(*blender);
    try {
        Fuzzing::feedTransfers(parser, data, size);
    } catch (const std::exception&) {
        // The read thread's failure path follows.
    }
    // However the link ended: every stream reset, every node told, as the read thread does.
    parser.reset();
    blender->reset();
    sync.release();
    return 0;
}
