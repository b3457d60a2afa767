/*
 * Turns the cabling of a routing state into a flat big-endian byte record and rebuilds a state
 * from such a record. serialize writes the state as it stands, while parse checks each value
 * against a field and throws at the first mismatch, so a caller gets a state only when the whole
 * input fits. A RoutingGrid over the same field tells parse which links are cable steps and tells
 * maxSize how many links a cell can have. recordHash and hashText stand apart from this and turn a
 * record's bytes into a short text.
 */
#include "environment/core/RoutingFile.h"

#include "environment/core/RoutingGrid.h"
#include "records/Base64.h"

#include <algorithm>
#include <stdexcept>
#include <string>

using namespace Ondrix::Records;

namespace OndrixService {

namespace RoutingFile {

namespace {

constexpr std::size_t kCountBytes = 8;
constexpr std::size_t kCellBytes = 8; // x and y, 32 bits each

// Shifting the unsigned form writes a negative value as its two's complement bits, which int64()
// reassembles. 258 becomes six zero bytes, then 1 and 2.
void putInt64(std::vector<uint8_t>& out, int64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> shift));
    }
}

void putInt32(std::vector<uint8_t>& out, int32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    }
}

void putCell(std::vector<uint8_t>& out, CellVector cell) {
    putInt32(out, cell.x);
    putInt32(out, cell.y);
}

[[noreturn]] void reject(const std::string& why) {
    throw std::runtime_error("not a routing of this field: " + why);
}

class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : m_data(data), m_left(size) {}

    std::size_t left() const { return m_left; }

    int64_t int64() {
        uint64_t value = 0;
        for (const uint8_t byte : take(8)) {
            value = (value << 8) | byte;
        }
        return static_cast<int64_t>(value);
    }
    int32_t int32() {
        uint32_t value = 0;
        for (const uint8_t byte : take(4)) {
            value = (value << 8) | byte;
        }
        return static_cast<int32_t>(value);
    }
    CellVector cell() {
        const int32_t x = int32();
        return {x, int32()};
    }
    // A count of cells, refused when the bytes left cannot hold that many.
    std::size_t count(const char* what) {
        // The eight bytes of the count itself are already taken off m_left here. Dividing what is
        // left avoids the overflow that multiplying the count could cause: with 20 bytes left, 2
        // cells pass and 3 are refused.
        const int64_t value = int64();
        if (value < 0 || static_cast<uint64_t>(value) > m_left / kCellBytes) {
            reject(std::string(what) + " count " + std::to_string(value) + " exceeds the data");
        }
        return static_cast<std::size_t>(value);
    }

private:
    // The length test comes before the pointer moves, so short input throws without a read past
    // the end.
    std::vector<uint8_t> take(std::size_t n) {
        if (m_left < n) {
            reject("the data ends early");
        }
        std::vector<uint8_t> bytes(m_data, m_data + n);
        m_data += n;
        m_left -= n;
        return bytes;
    }

    const uint8_t* m_data;
    std::size_t m_left;
};

// Both corners of the rectangle belong to it, so in a field one cell wide every cell is on the
// border.
bool onBorder(const IntRect& r, CellVector c) {
    return c.x == r.x1 || c.x == r.x2 || c.y == r.y1 || c.y == r.y2;
}

} // namespace

uint32_t recordHash(const uint8_t* data, std::size_t size) {
    uint32_t h = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The int8_t step sign-extends the byte, so 0xff adds -1 and not 255: the bytes 1, 0xff
        // give 1, then 65599 - 1 = 65598. Dropping that cast would change the hash of any record
        // with a byte above 0x7f.
        h = h * 65599u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(data[i])));
    }
    return h;
}

std::string hashText(const std::vector<uint8_t>& record) {
    const uint32_t h = recordHash(record.data(), record.size());
    // Shifting the bytes out one by one keeps the text independent of the host's byte order.
    return Base64::encode({static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8),
                           static_cast<uint8_t>(h >> 16), static_cast<uint8_t>(h >> 24)});
}

// Sockets and links go out in their stored order, so equal cabling whose links were added in
// another order gives different bytes.
std::vector<uint8_t> serialize(const RoutingState& state) {
    std::vector<uint8_t> out;
    putInt64(out, static_cast<int64_t>(state.powerSockets.size()));
    for (const PowerSocket& socket : state.powerSockets) {
        putCell(out, socket.position);
    }
    const auto size = state.routingCells.getSize();
    const IntRect r = state.routingCells.rect();
    putInt64(out, r.isEmpty() ? 0 : size.first);
    putInt64(out, r.isEmpty() ? 0 : size.second);
    for (int32_t y = r.y1; y <= r.y2; ++y) {
        for (int32_t x = r.x1; x <= r.x2; ++x) {
            const auto& links = state.routingCells(x, y).links;
            putInt64(out, static_cast<int64_t>(links.size()));
            for (const CellVector& link : links) {
                putCell(out, link);
            }
        }
    }
    return out;
}

std::size_t maxSize(const RigidEditorField& field) {
    RoutingState probe;
    RoutingGrid grid(field, probe);
    // getRoutingNeighbours leaves out free cells beyond the state's grid, so the probe state needs
    // a grid of the field's size before neighbours are counted.
    grid.resetRoutingCells();
    const IntRect r = field.rect();
    std::size_t size = 3 * kCountBytes;
    for (int32_t y = r.y1; y <= r.y2; ++y) {
        for (int32_t x = r.x1; x <= r.x2; ++x) {
            // An empty 2 by 2 field gives 24 bytes for the three leading counts, 4 * (8 + 2 * 8) =
            // 96 for the cells and 4 * 8 = 32 for the sockets, 152 in all.
            size += kCountBytes + kCellBytes * grid.getRoutingNeighbours({x, y}).size();
            if (onBorder(r, {x, y})) {
                size += kCellBytes;
            }
        }
    }
    return size;
}

RoutingState parse(const uint8_t* data, std::size_t size, const RigidEditorField& field) {
    Reader reader(data, size);
    RoutingState state;
    RoutingGrid grid(field, state);
    // The grid takes its size from the field and not from the data, so the sizes read below are
    // only compared and never drive an allocation.
    grid.resetRoutingCells();
    const IntRect r = field.rect();

    const std::size_t sockets = reader.count("socket");
    for (std::size_t i = 0; i < sockets; ++i) {
        const CellVector c = reader.cell();
        if (!r.contains(c.x, c.y) || !onBorder(r, c) || grid.covered(c)) {
            reject("socket (" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                   ") is not a free border cell");
        }
        // Since repeats are refused, the list cannot outgrow the number of border cells, which
        // bounds this linear search.
        for (const PowerSocket& other : state.powerSockets) {
            if (other.position == c) {
                reject("socket (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ") repeats");
            }
        }
        state.powerSockets.push_back({c, 0});
    }
    const int64_t width = reader.int64();
    const int64_t height = reader.int64();
    if (width != field.width() || height != field.height()) {
        reject("size " + std::to_string(width) + " x " + std::to_string(height) + " is not the field's " +
               std::to_string(field.width()) + " x " + std::to_string(field.height()));
    }
    for (int32_t y = r.y1; y <= r.y2; ++y) {
        for (int32_t x = r.x1; x <= r.x2; ++x) {
            const std::size_t count = reader.count("link");
            // For a covered cell this holds the ends of the bar standing on it, or nothing when
            // the cell is only part of a bar's body, so a link from such a body cell is refused.
            const std::vector<CellVector> steps = grid.getRoutingNeighbours({x, y});
            auto& links = state.routingCells(x, y).links;
            for (std::size_t k = 0; k < count; ++k) {
                const CellVector link = reader.cell();
                const std::string where = "link (" + std::to_string(x) + ", " + std::to_string(y) + ")-(" +
                                          std::to_string(link.x) + ", " + std::to_string(link.y) + ")";
                // The step test alone would not do: a bar's end cells may lie outside the field
                // and still be among the steps, and the back-link pass below indexes the grid with
                // each link.
                if (!r.contains(link.x, link.y)) {
                    reject(where + " leaves the grid");
                }
                if (std::find(steps.begin(), steps.end(), link) == steps.end()) {
                    reject(where + " is not a cable step");
                }
                if (std::find(links.begin(), links.end(), link) != links.end()) {
                    reject(where + " repeats");
                }
                links.push_back(link);
            }
        }
    }
    if (reader.left() != 0) {
        reject(std::to_string(reader.left()) + " bytes past the last cell");
    }
    // Two-sidedness can be judged only after the last cell is read, because a link may point to a
    // later one: (0, 0) names (1, 0) before the list of (1, 0) has been seen.
    for (int32_t y = r.y1; y <= r.y2; ++y) {
        for (int32_t x = r.x1; x <= r.x2; ++x) {
            for (const CellVector& link : state.routingCells(x, y).links) {
                const auto& back = state.routingCells(link.x, link.y).links;
                if (std::find(back.begin(), back.end(), CellVector{x, y}) == back.end()) {
                    reject("link (" + std::to_string(x) + ", " + std::to_string(y) + ")-(" +
                           std::to_string(link.x) + ", " + std::to_string(link.y) + ") is one-sided");
                }
            }
        }
    }
    return state;
}

} // namespace RoutingFile

} // namespace OndrixService
