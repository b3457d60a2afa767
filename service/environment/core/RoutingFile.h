#pragma once

#include "environment/core/RigidEditorField.h"
#include "environment/core/RoutingState.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OndrixService {

// The body of a routing file: the sockets, then the grid's size and every cell's links, as
// big-endian integers (socket count, socket cells, width, height, then per cell row by row a
// link count and the linked cells). Bar counts, routes, depths and joints are recomputed after
// loading.
namespace RoutingFile {

// The hash of an environment record in a routing file's name: h = h * 65599 + b over the bytes
// taken as signed, modulo 2^32.
uint32_t recordHash(const uint8_t* data, std::size_t size);
// Base64url of the hash's four bytes in little-endian order: always 6 characters.
std::string hashText(const std::vector<uint8_t>& record);

std::vector<uint8_t> serialize(const RoutingState& state);

// The largest body a valid routing of this field can have: every border cell a socket and
// every cell linked to each of its neighbours.
std::size_t maxSize(const RigidEditorField& field);

// Reads a body as the routing of `field`. Throws std::runtime_error naming what is wrong when
// it is not one: it ends early or goes on past the last cell, a count exceeds what is left, the
// size is not the field's, a socket is not a free border cell or repeats, or a link leaves the
// grid, is no cable step, repeats or is one-sided.
RoutingState parse(const uint8_t* data, std::size_t size, const RigidEditorField& field);

} // namespace RoutingFile

} // namespace OndrixService
