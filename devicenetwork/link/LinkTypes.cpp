/*
 * Converts stream descriptors to and from their 6-byte wire form and records them by id in a
 * table.
 */
#include "link/LinkTypes.h"

namespace Ondrix::DeviceNetwork {

StreamBlock StreamBlock::fromBytes(const uint8_t* bytes) {
    StreamBlock block;
    block.id = bytes[0];
    block.size = bytes[1];
    block.flags = readUint32(bytes + 2);
    return block;
}

void StreamBlock::toBytes(uint8_t* bytes) const {
    bytes[0] = id;
    bytes[1] = size;
    writeUint32(bytes + 2, flags);
}

void StreamTable::registerBlock(const StreamBlock& block) {
    if (block.id >= kStreamIdCount)
        return;
    m_blocks[block.id] = block;
    // A repeated id overwrites its descriptor; clear drops only these bits.
    m_registered |= 1u << block.id;
}

} // namespace Ondrix::DeviceNetwork
