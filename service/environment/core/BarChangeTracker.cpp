/*
 * Remembers which bars a set of maps was computed from and works out which parts of each map a
 * changed field makes outdated. After hold has taken a field as the base, changes compares a later
 * field with it, take adopts those changes and widens each map's stale rectangle, and takeStale
 * hands that rectangle out for recomputing. Separately, it remembers the state in which maps were
 * last sent, so that unchanged maps need not be sent again.
 */
#include "environment/core/BarChangeTracker.h"

#include "environment/core/RigidEditorField.h"

#include <stdexcept>
#include <utility>

using Ondrix::Records::RigidBar;

namespace OndrixService {

BarChangeTracker::BarChangeTracker(std::vector<int32_t> mapReaches)
    : m_reaches(std::move(mapReaches)), m_stale(m_reaches.size()) {}

void BarChangeTracker::hold(const RigidEditorField& field) {
    // A cell holds its bar's rotation, or -1 for no bar. Stale areas are left alone here, since
    // only take and markStale widen them.
    m_held = Array2d<int8_t>(field.rect(), -1);
    for (const RigidBar& bar : field.bars()) {
        m_held(bar.x, bar.y) = static_cast<int8_t>(barRotation(bar));
    }
    setFollowed(field);
}

BarChangeTracker::Changes BarChangeTracker::changes(const RigidEditorField& field) const {
    const IntRect rect = field.rect();
    if (m_held.rect() != rect) {
        throw std::invalid_argument("BarChangeTracker: the field is not the size of the held bars");
    }
    Changes changes;
    Array2d<uint8_t> onField(rect, 0);
    for (const RigidBar& bar : field.bars()) {
        onField(bar.x, bar.y) = 1;
        const int8_t held = m_held(bar.x, bar.y);
        // Only position and rotation count. A bar turned from 0 to 1 is listed twice, as removed
        // with 0 and as added with 1, while an unheld cell is just an addition.
        if (held != barRotation(bar)) {
            if (held >= 0) {
                changes.removed.push_back(RigidBar{bar.x, bar.y, static_cast<uint8_t>(held)});
            }
            changes.added.push_back(bar);
        }
    }
    // The loop above sees only bars still on the field, so this pass finds the held ones whose
    // cell is now empty.
    for (int32_t y = rect.y1; y <= rect.y2; ++y) {
        for (int32_t x = rect.x1; x <= rect.x2; ++x) {
            const int8_t held = m_held(x, y);
            if (held >= 0 && onField(x, y) == 0) {
                changes.removed.push_back(RigidBar{x, y, static_cast<uint8_t>(held)});
            }
        }
    }
    return changes;
}

void BarChangeTracker::take(const Changes& changes, const RigidEditorField& field) {
    const IntRect rect = field.rect();
    if (m_held.rect() != rect) {
        throw std::invalid_argument("BarChangeTracker: the field is not the size of the held bars");
    }
    const auto marked = [&](const RigidBar& bar) {
        for (std::size_t map = 0; map < m_reaches.size(); ++map) {
            const int32_t reach = m_reaches[map];
            if (reach != kNoReach) {
                // A bar affects a square of cells around it, cut to the field. With reach 2, a bar
                // at (1, 5) on a field that starts at (0, 0) and is large enough marks x 0 to 3
                // and y 3 to 7.
                markStale(
                    map,
                    IntRect{bar.x - reach, bar.y - reach, bar.x + reach, bar.y + reach}.intersected(rect));
            }
        }
    };
    // Removals go first because a turned bar is in both lists at the same cell; the other order
    // would erase its new rotation.
    for (const RigidBar& bar : changes.removed) {
        m_held(bar.x, bar.y) = -1;
        marked(bar);
    }
    for (const RigidBar& bar : changes.added) {
        m_held(bar.x, bar.y) = static_cast<int8_t>(barRotation(bar));
        marked(bar);
    }
    setFollowed(field);
}

void BarChangeTracker::markStale(std::size_t map, const IntRect& area) {
    IntRect& stale = m_stale.at(map);
    // One rectangle per map has to cover all its changes, so two distant bars also mark the cells
    // between them.
    stale = stale.united(area);
}

IntRect BarChangeTracker::takeStale(std::size_t map) {
    // Handing the area out empties it, so the caller must recompute it now. An unknown map index
    // throws.
    return std::exchange(m_stale.at(map), IntRect{});
}

bool BarChangeTracker::followed(const RigidEditorField& field) const {
    // Compares modification counters, not bars, so it is cheap but means something only for the
    // field last held or taken.
    return field.modificationCounter() == m_followedModifications;
}

void BarChangeTracker::setFollowed(const RigidEditorField& field) {
    m_followedModifications = field.modificationCounter();
}

BarChangeTracker::SentState BarChangeTracker::sentState(const RigidEditorField& field,
                                                        const IntRect& region) const {
    return SentState{m_generation, field.modificationCounter(), region};
}

bool BarChangeTracker::mapsDue(const RigidEditorField& field, const IntRect& region) const {
    // Due before the first send, and again as soon as the generation, the field's counter or the
    // region differs from what was sent.
    return !m_sent || !(*m_sent == sentState(field, region));
}

void BarChangeTracker::mapsSent(const RigidEditorField& field, const IntRect& region) {
    m_sent = sentState(field, region);
}

} // namespace OndrixService
