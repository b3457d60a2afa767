#pragma once

#include "environment/core/Array2d.h"
#include "environment/core/IntRect.h"
#include "records/RigidBar.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace OndrixService {

class RigidEditorField;

// What an editor's metrics hold of a field, so an edit is followed by what it changed: the bars
// the metrics took in (per cell the bar's rotation), the cells of each overlay map whose values
// went stale since the map was last built, and the state the displayed maps were last sent for.
//
// A bar change makes its map stale within the map's reach around the bar's cell; a map whose
// values follow something else (a metric's own changed area) has no reach and is marked by
// its holder.
class BarChangeTracker {
public:
    // A map's reach when bar changes mark nothing in it.
    static constexpr int32_t kNoReach = -1;

    struct Changes {
        // As held, and as they now stand on the field; a turned bar is in both.
        std::vector<Ondrix::Records::RigidBar> removed;
        std::vector<Ondrix::Records::RigidBar> added;
        std::size_t size() const { return removed.size() + added.size(); }
    };

    // One map per reach, indexed as given.
    explicit BarChangeTracker(std::vector<int32_t> mapReaches);

    // Holds the field's bars as they stand and notes the field followed; stale areas stay.
    void hold(const RigidEditorField& field);
    // The bars that differ between the field and those held: first the removed (held bars that
    // are gone or turned, in the field's bar order, then the cells left empty row by row), then
    // the added in the field's bar order. A field of another size than the held bars fails with
    // std::invalid_argument (hold it first).
    Changes changes(const RigidEditorField& field) const;
    // Holds the changes, marks each map stale within its reach around them (inside the field)
    // and notes the field followed; the size rule of changes applies.
    void take(const Changes& changes, const RigidEditorField& field);

    void markStale(std::size_t map, const IntRect& area);
    // The map's stale area, which is then clear.
    IntRect takeStale(std::size_t map);
    const IntRect& stale(std::size_t map) const { return m_stale.at(map); }

    // The field has not been modified since its bars were last followed (or the caller said so).
    bool followed(const RigidEditorField& field) const;
    void setFollowed(const RigidEditorField& field);

    // A field replaced: whatever the maps were sent for no longer holds.
    void fieldReplaced() { ++m_generation; }
    // The displayed maps are due unless they were last sent for this field, in this modification
    // and with this region.
    bool mapsDue(const RigidEditorField& field, const IntRect& region) const;
    void mapsSent(const RigidEditorField& field, const IntRect& region);

private:
    struct SentState {
        uint64_t generation = 0;
        uint64_t modifications = 0;
        IntRect region;
        bool operator==(const SentState& other) const {
            return generation == other.generation && modifications == other.modifications &&
                   region == other.region;
        }
    };
    SentState sentState(const RigidEditorField& field, const IntRect& region) const;

    std::vector<int32_t> m_reaches;
    std::vector<IntRect> m_stale;
    // Per cell the rotation of the held bar there, -1 for none.
    Array2d<int8_t> m_held;
    uint64_t m_followedModifications = 0;
    uint64_t m_generation = 0;
    std::optional<SentState> m_sent;
};

} // namespace OndrixService
