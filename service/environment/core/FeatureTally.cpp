/*
 * Counts every small bar group of a field under a key for its arrangement and updates those counts
 * as bars come and go. A group whose arrangement is counted exactly once is a feature. The
 * constructor and addBar count groups up and removeBar counts them down; all three go through
 * countGroups, which lists the groups around one bar and hands each to count, where a change of
 * status is reported through gain and lose. The queries answer from m_arrangements, and only
 * findChangesWithBar also collects neighbours from m_rotations.
 */
#include "environment/core/FeatureTally.h"

#include <algorithm>
#include <stdexcept>
#include <string>

using namespace Ondrix::Records;

namespace OndrixService {

namespace {

// A group that became a feature; one lost earlier in the same change only comes back.
void gain(FeatureSet* gained, FeatureSet* lost, const std::vector<RigidBar>& group) {
    // Both sets are null while the constructor counts, so `lost` may be touched only after this
    // test.
    if (gained != nullptr && lost->erase(group) == 0) {
        gained->insert(group);
    }
}

// Mirror of gain. If a new bar forms two groups of one new arrangement, the first enters `gained`
// and the second makes it ambiguous, so it is erased there and never shows up in `lost`.
void lose(FeatureSet* gained, FeatureSet* lost, const std::vector<RigidBar>& group) {
    if (gained != nullptr && gained->erase(group) == 0) {
        lost->insert(group);
    }
}

std::string cellText(const RigidBar& bar) {
    return "(" + std::to_string(bar.x) + ", " + std::to_string(bar.y) + ")";
}

} // namespace

FeatureTally::FeatureTally(const VuntEnvironmentRigidField& field)
    : m_rect(field.rect()), m_rotations(field.rect(), kNoBar) {
    // All rotations are stored before the first group is counted, because around finds the
    // neighbours in m_rotations.
    for (const RigidBar& bar : field.bars()) {
        cell(bar) = static_cast<int8_t>(barRotation(bar));
    }
    // Each group once, from its first bar in column order.
    for (int32_t x = m_rect.x1; x <= m_rect.x2; ++x) {
        for (int32_t y = m_rect.y1; y <= m_rect.y2; ++y) {
            if (m_rotations(x, y) != kNoBar) {
                const RigidBar bar{x, y, static_cast<uint8_t>(m_rotations(x, y))};
                // With all neighbours instead of the later ones, a group of three bars would be
                // counted three times, once from each bar.
                countGroups(bar, around(bar, true), 1, nullptr, nullptr);
            }
        }
    }
}

// Returns a reference through which callers change the stored rotation, after checking that the
// cell lies in the field.
int8_t& FeatureTally::cell(const RigidBar& bar) {
    if (!m_rect.contains(bar.x, bar.y)) {
        throw std::invalid_argument("bar " + cellText(bar) + " lies outside the field");
    }
    return m_rotations(bar.x, bar.y);
}

void FeatureTally::addBar(const RigidBar& bar, FeatureSet& gained, FeatureSet& lost) {
    int8_t& rotation = cell(bar);
    if (rotation != kNoBar) {
        throw std::invalid_argument("cell " + cellText(bar) + " already holds a bar");
    }
    // Reduced to cell and rotation, the form in which around and groupOf give their bars.
    const RigidBar plain{bar.x, bar.y, static_cast<uint8_t>(barRotation(bar))};
    // Counted while the cell is still empty: around does not skip the bar's own cell and would
    // otherwise return the bar as its own neighbour.
    countGroups(plain, around(plain, false), 1, &gained, &lost);
    rotation = static_cast<int8_t>(barRotation(bar));
}

void FeatureTally::removeBar(const RigidBar& bar, FeatureSet& gained, FeatureSet& lost) {
    int8_t& rotation = cell(bar);
    if (rotation == kNoBar) {
        throw std::invalid_argument("cell " + cellText(bar) + " holds no bar");
    }
    // Uses the stored rotation rather than the caller's, so the groups taken away are the ones
    // that were counted. It must be read before the cell is emptied, and the cell must be empty
    // before around looks at it.
    const RigidBar plain{bar.x, bar.y, static_cast<uint8_t>(rotation)};
    rotation = kNoBar;
    countGroups(plain, around(plain, false), -1, &gained, &lost);
}

std::vector<RigidBar> FeatureTally::around(const RigidBar& bar, bool laterOnly) const {
    // Later bars cannot lie in an earlier column, so the window then starts at the bar's own.
    // Clipping to the field keeps reads at its edge inside the grid.
    const IntRect window =
        IntRect{laterOnly ? bar.x : bar.x - kReach, bar.y - kReach, bar.x + kReach, bar.y + kReach}
            .intersected(m_rect);
    std::vector<RigidBar> bars;
    for (int32_t x = window.x1; x <= window.x2; ++x) {
        for (int32_t y = window.y1; y <= window.y2; ++y) {
            const bool later = x > bar.x || (x == bar.x && y > bar.y);
            if ((!laterOnly || later) && m_rotations(x, y) != kNoBar) {
                bars.push_back(RigidBar{x, y, static_cast<uint8_t>(m_rotations(x, y))});
            }
        }
    }
    return bars;
}

void FeatureTally::countGroups(const RigidBar& bar, const std::vector<RigidBar>& others, int change,
                               FeatureSet* gained, FeatureSet* lost) {
    std::vector<RigidBar> group{bar};
    group.reserve(FeatureRegistry::kMaxBars);
    // Depth first over the others in order, keeping only groups that still fit a window.
    struct Span {
        int32_t minX, maxX, minY, maxY;
    };
    // Counts the current group, then tries to grow it by each bar from index `from` on. Passing i
    // + 1 down means each subset comes up once: with others A, B, C the order is bar, bar A, bar A
    // B, bar A B C, bar A C, bar B, bar B C, bar C.
    const auto extend = [&](auto&& self, std::size_t from, Span span) -> void {
        count(group, change, gained, lost);
        if (group.size() == static_cast<std::size_t>(FeatureRegistry::kMaxBars)) {
            return;
        }
        for (std::size_t i = from; i < others.size(); ++i) {
            const RigidBar& other = others[i];
            const Span wider{std::min(span.minX, other.x), std::max(span.maxX, other.x),
                             std::min(span.minY, other.y), std::max(span.maxY, other.y)};
            // Each of the others is near `bar`, but two of them may lie on opposite sides of it.
            // With a window of 5, columns 2 and 6 fit together (6 - 2 = 4) and columns 2 and 7 do
            // not. A bar that does not fit is skipped, since a later one still may.
            if (wider.maxX - wider.minX >= FeatureRegistry::kWindow ||
                wider.maxY - wider.minY >= FeatureRegistry::kWindow) {
                continue;
            }
            group.push_back(other);
            self(self, i + 1, wider);
            group.pop_back();
        }
    };
    extend(extend, 0, Span{bar.x, bar.x, bar.y, bar.y});
}

// Taking the smallest code makes the key independent of the order in which the codes are listed.
uint64_t FeatureTally::keyOf(const FeatureRegistry::Codes& codes) {
    return *std::min_element(codes.begin(), codes.end());
}

void FeatureTally::count(std::vector<RigidBar> group, int change, FeatureSet* gained, FeatureSet* lost) {
    // Slot i of the sums must mean the same bar of a group when it is added and when it is taken
    // away, so the order has to be fixed first.
    std::sort(group.begin(), group.end(), FeatureLess{});
    const FeatureRegistry::Codes codes = FeatureRegistry::patternCodes(group);
    if (FeatureRegistry::isSymmetric(codes)) {
        return; // never a feature, and never makes another one ambiguous
    }
    // Sums let the last remaining group be recovered without storing the groups: first bars in
    // columns 3 and 7 sum to 10, and taking away the one in column 7 leaves 3.
    const auto addSums = [&group](Arrangement& arrangement, int64_t sign) {
        for (std::size_t i = 0; i < group.size(); ++i) {
            arrangement.sums[3 * i] += sign * group[i].x;
            arrangement.sums[3 * i + 1] += sign * group[i].y;
            arrangement.sums[3 * i + 2] += sign * barRotation(group[i]);
        }
    };
    const uint64_t key = keyOf(codes);
    if (change > 0) {
        Arrangement& arrangement = m_arrangements[key];
        if (arrangement.count == 0) {
            arrangement.size = static_cast<uint32_t>(group.size());
            gain(gained, lost, group);
        } else if (arrangement.count == 1) {
            // From one to two groups, the earlier one stops being a feature. It has to be read
            // from the sums before the new group is added to them.
            lose(gained, lost, groupOf(arrangement));
        }
        ++arrangement.count;
        addSums(arrangement, 1);
        return;
    }
    const auto found = m_arrangements.find(key);
    if (found == m_arrangements.end()) {
        throw std::logic_error("a group that was never counted was taken away");
    }
    Arrangement& arrangement = found->second;
    if (arrangement.count == 1) {
        // The last group goes, so `group` itself is the feature lost, and the entry is erased to
        // keep arrangementsCount to arrangements that occur.
        lose(gained, lost, group);
        m_arrangements.erase(found);
        return;
    }
    --arrangement.count;
    addSums(arrangement, -1);
    // From two to one, the group left over becomes a feature. The sums equal it only after the
    // subtraction above.
    if (arrangement.count == 1) {
        gain(gained, lost, groupOf(arrangement));
    }
}

// Gives a real group only for an arrangement counted once; with more, the sums mix several groups.
std::vector<RigidBar> FeatureTally::groupOf(const Arrangement& arrangement) {
    std::vector<RigidBar> group;
    group.reserve(arrangement.size);
    for (std::size_t i = 0; i < arrangement.size; ++i) {
        group.push_back(RigidBar{static_cast<int32_t>(arrangement.sums[3 * i]),
                                 static_cast<int32_t>(arrangement.sums[3 * i + 1]),
                                 static_cast<uint8_t>(arrangement.sums[3 * i + 2])});
    }
    return group;
}

void FeatureTally::findChangesWithBar(const RigidBar& bar, FeatureSet& added, FeatureSet& removed,
                                      FeatureRegistry::SubsetSearch search) const {
    // Passes the tally itself as the source of arrangements, so the search can ask occurrences and
    // feature about the present bars. The tally is not changed.
    FeatureRegistry::findChanges(bar, around(bar, false), *this, added, removed, search);
}

FeatureSet FeatureTally::validFeatures() const {
    FeatureSet features;
    for (const auto& entry : m_arrangements) {
        if (entry.second.count == 1) {
            features.insert(groupOf(entry.second));
        }
    }
    return features;
}

int FeatureTally::occurrences(const FeatureRegistry::Codes& codes) const {
    const auto found = m_arrangements.find(keyOf(codes));
    if (found == m_arrangements.end()) {
        return 0;
    }
    // 2 stands for any number above one, since callers learn only whether the arrangement is
    // absent, unique or ambiguous.
    return found->second.count == 1 ? 1 : 2;
}

std::vector<RigidBar> FeatureTally::feature(const FeatureRegistry::Codes& codes) const {
    // An arrangement that was never counted makes `at` throw std::out_of_range; ask occurrences
    // first and call this only when it answers 1.
    return groupOf(m_arrangements.at(keyOf(codes)));
}

} // namespace OndrixService
