/*
 * Finds the small groups of bars whose arrangement is unique in a field, and estimates how one
 * more bar would change that set. On construction a window sweeps the field and hands its groups,
 * through the subset search, to registration, which files each arrangement under its codes for all
 * four turns and empties its pattern when it turns up again. The estimate runs the same search
 * around the new bar, collects candidates by code and compares them with the known arrangements.
 * The search has a polynomial form and a literal one, which offer subsets in the same order, since
 * the estimate's check keeps state between calls.
 */
#include "environment/core/FeatureRegistry.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <stdexcept>
#include <unordered_set>

using namespace Ondrix::Records;

namespace OndrixService {

namespace {

// Cosine and sine of q quarter turns as integers, so turned cells stay exact.
constexpr int kCos[4] = {1, 0, -1, 0};
constexpr int kSin[4] = {0, 1, 0, -1};

// The groups' bars laid end to end: groupOf[i] is the group of bars[i], and a bar's index here is
// what the subset searches work with.
struct FlatBars {
    std::vector<RigidBar> bars;
    std::vector<std::size_t> groupOf;
    std::vector<std::size_t> requiredGroups;
    bool impossible = false; // a required group without bars: nothing ever qualifies
};

FlatBars flatten(const std::vector<std::vector<RigidBar>>& groups, const std::vector<bool>& required) {
    FlatBars flat;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const RigidBar& bar : groups[g]) {
            flat.bars.push_back(bar);
            flat.groupOf.push_back(g);
        }
        // Groups beyond the end of `required` count as not required.
        if (g < required.size() && required[g]) {
            flat.requiredGroups.push_back(g);
            if (groups[g].empty()) {
                flat.impossible = true;
            }
        }
    }
    return flat;
}

// A subset of at most four bars: their indices, ascending.
struct SmallSubset {
    std::array<uint32_t, 4> index{};
    uint32_t count = 0;

    // Packs 16 bits per index. Adding 1 keeps index 0 apart from an unused place: {0} gives 1,
    // while {0, 1} gives 1 + (2 << 16). It identifies a subset only while the indices ascend and
    // index + 1 fits in 16 bits.
    uint64_t key() const {
        uint64_t key = 0;
        for (uint32_t i = 0; i < count; ++i) {
            key |= static_cast<uint64_t>(index[i] + 1) << (16 * i);
        }
        return key;
    }
    // Keeps the indices ascending, so a subset reached by dropping bars in a different order still
    // has the same key.
    SmallSubset without(uint32_t position) const {
        SmallSubset result;
        for (uint32_t i = 0; i < count; ++i) {
            if (i != position) {
                result.index[result.count++] = index[i];
            }
        }
        return result;
    }
};

} // namespace

bool FeatureLess::operator()(const RigidBar& a, const RigidBar& b) const {
    if (a.x != b.x) {
        return a.x < b.x;
    }
    if (a.y != b.y) {
        return a.y < b.y;
    }
    return barRotation(a) < barRotation(b);
}

bool FeatureLess::operator()(const std::vector<RigidBar>& a, const std::vector<RigidBar>& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), *this);
}

bool FeatureRegistry::fitsWindow(const std::vector<RigidBar>& bars) {
    if (bars.size() > static_cast<std::size_t>(kMaxBars)) {
        return false;
    }
    if (bars.empty()) {
        return true;
    }
    // The 64-bit bounds keep the span from overflowing for cells far apart. Columns 3 to 7 span 4
    // and fit; columns 3 to 8 span 5 and do not.
    int64_t minX = bars[0].x, maxX = bars[0].x, minY = bars[0].y, maxY = bars[0].y;
    for (const RigidBar& bar : bars) {
        minX = std::min<int64_t>(minX, bar.x);
        maxX = std::max<int64_t>(maxX, bar.x);
        minY = std::min<int64_t>(minY, bar.y);
        maxY = std::max<int64_t>(maxY, bar.y);
    }
    return maxX - minX < kWindow && maxY - minY < kWindow;
}

// Equal codes for turns a and b mean that turning by b - a quarter turns reproduces the
// arrangement. A pair that survives only a half turn shows up as codes[0] == codes[2].
bool FeatureRegistry::isSymmetric(const Codes& codes) {
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b) {
            if (codes[a] == codes[b]) {
                return true;
            }
        }
    }
    return false;
}

FeatureRegistry::Codes FeatureRegistry::patternCodes(const std::vector<RigidBar>& bars) {
    return {patternCode(bars, 0), patternCode(bars, 1), patternCode(bars, 2), patternCode(bars, 3)};
}

// Turns the bars about the origin, shifts them so that their lowest column and row are 0, and
// packs one sorted byte per bar, which makes the code independent of position and list order. In a
// window the largest byte is 4 * (4 + 5 * 4) + 3 = 99, so bytes never run into each other. Bars at
// (2, 3) with rotation 0 and (3, 3) with rotation 1 give the bytes 0 and 5 for q = 0, code 5 * 256
// = 1280; for q = 1 the bytes are 1 and 22, code 5633.
uint64_t FeatureRegistry::patternCode(const std::vector<RigidBar>& bars, int q) {
    struct Turned {
        int64_t x, y;
        int rotation;
    };
    std::array<Turned, kMaxBars> turned{};
    const std::size_t count = std::min<std::size_t>(bars.size(), kMaxBars);
    int64_t minX = INT64_MAX, minY = INT64_MAX;
    for (std::size_t i = 0; i < count; ++i) {
        const RigidBar& bar = bars[i];
        turned[i] = {bar.x * kCos[q] - bar.y * kSin[q], bar.y * kCos[q] + bar.x * kSin[q],
                     (barRotation(bar) + q) & 3};
        // The minimum is taken after turning, because a turn changes which bar is leftmost and
        // lowest.
        minX = std::min(minX, turned[i].x);
        minY = std::min(minY, turned[i].y);
    }
    std::array<uint32_t, kMaxBars> keys{};
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t key = static_cast<uint32_t>((turned[i].x - minX) + 5 * (turned[i].y - minY));
        keys[i] = 4 * key + static_cast<uint32_t>(turned[i].rotation);
    }
    // Ordering by 4 key + rotation equals ordering by key: within a window keys are distinct.
    // Insertion sort: at most four keys.
    for (std::size_t i = 1; i < count; ++i) {
        for (std::size_t j = i; j > 0 && keys[j - 1] > keys[j]; --j) {
            std::swap(keys[j - 1], keys[j]);
        }
    }
    // Keys of distinct cells ascend strictly, so only the first byte can be 0 for a bar; a zero
    // byte higher up means there is no further bar.
    uint64_t code = 0;
    for (std::size_t k = 0; k < count; ++k) {
        code += static_cast<uint64_t>(keys[k]) << (8 * k);
    }
    return code;
}

// m_barIndex must be built before the sweep, which reads the bars through it alone.
FeatureRegistry::FeatureRegistry(const VuntEnvironmentRigidField* field) : m_field(field), m_barIndex(field) {
    sweep();
}

// Counts one occurrence of the group's arrangement. Each group may be passed only once: a second
// call with the same bars would look like a repeat and clear the pattern.
void FeatureRegistry::registerPattern(std::vector<RigidBar> bars) {
    if (!fitsWindow(bars)) {
        return;
    }
    // Sorting gives a stored feature one fixed bar order, whatever order the search produced.
    std::sort(bars.begin(), bars.end(), FeatureLess{});
    const uint64_t c0 = patternCode(bars, 0);
    // One lookup is enough, since a registered arrangement is filed under all four of its turns.
    // On a repeat the pattern is emptied but its slot and codes stay, so other indices remain
    // valid and a third occurrence still finds the entry.
    const auto found = m_codes.find(c0);
    if (found != m_codes.end()) {
        // Seen before: the arrangement is not unique.
        m_patterns[static_cast<std::size_t>(found->second.patternIndex)].clear();
        return;
    }
    const Codes codes = {c0, patternCode(bars, 1), patternCode(bars, 2), patternCode(bars, 3)};
    if (isSymmetric(codes)) {
        return; // symmetric under a turn: never a feature
    }
    const int64_t index = static_cast<int64_t>(m_patterns.size());
    m_patterns.push_back(std::move(bars));
    for (int32_t q = 0; q < 4; ++q) {
        m_codes.emplace(codes[static_cast<std::size_t>(q)], PatternRef{index, q});
    }
}

// Moves a window of up to 5 x 5 cells over the field and offers every group that fits exactly
// once, at the first window holding it. That is the window where the group has a bar in a newly
// entered column and a bar in a newly entered row.
void FeatureRegistry::sweep() {
    const int32_t w = static_cast<int32_t>(m_field->width());
    const int32_t h = static_cast<int32_t>(m_field->height());
    if (w <= 0 || h <= 0) {
        return;
    }
    const int32_t wx = std::min(w, kWindow);
    const int32_t wy = std::min(h, kWindow);
    // Answering true keeps the search going, so the smaller groups inside a registered one are
    // registered too.
    const Check registerCheck = [this](const std::vector<RigidBar>& bars) {
        registerPattern(bars);
        return true;
    };
    const auto barsIn = [this](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        IntRect rect{x1, y1, x2, y2};
        return m_barIndex.getBarsInRect(rect);
    };
    int32_t prevY2 = -1;
    for (int32_t y2 = wy - 1; y2 <= h - 1; ++y2) {
        const int32_t y1 = y2 - wy + 1;
        const int32_t newY1 = prevY2 + 1;
        // prevY2 stays behind when rows are skipped, so the next band still counts them as new;
        // they hold no bars.
        if (!m_barIndex.hasBarsInRect({0, newY1, w - 1, y2})) {
            continue;
        }
        int32_t prevX2 = -1;
        for (int32_t x2 = wx - 1; x2 <= w - 1; ++x2) {
            const int32_t x1 = x2 - wx + 1;
            if (!m_barIndex.hasBarsInRect({x1, y1, x2, y2}) && x2 != w - 1) {
                continue;
            }
            // The window is split by column, then row, into new (n) and old (o): `no` holds new
            // columns and old rows, `on` old columns and new rows.
            const std::vector<RigidBar> nn = barsIn(prevX2 + 1, newY1, x2, y2);
            const std::vector<RigidBar> no = barsIn(prevX2 + 1, y1, x2, prevY2);
            const std::vector<RigidBar> on = barsIn(x1, newY1, prevX2, y2);
            const std::vector<RigidBar> oo = barsIn(x1, y1, prevX2, prevY2);
            std::vector<RigidBar> rest = no;
            rest.insert(rest.end(), on.begin(), on.end());
            rest.insert(rest.end(), oo.begin(), oo.end());
            // Groups with a bar in the new corner come first. The second search covers those
            // without one, which need a bar from `no` and one from `on`. The two cannot offer the
            // same group, and a group lacking a new column or a new row was already offered
            // earlier.
            searchSubsets({nn, rest}, {true, false}, registerCheck);
            searchSubsets({no, on, oo}, {true, true, false}, registerCheck);
            prevX2 = x2;
        }
        prevY2 = y2;
    }
}

namespace {

// The registry's arrangements: a registered pattern is a feature until a second group of its
// arrangement clears it.
class RegisteredArrangements : public FeatureRegistry::Arrangements {
public:
    // Only references are kept, so the object must not outlive the registry's patterns and codes.
    RegisteredArrangements(const std::vector<std::vector<RigidBar>>& patterns,
                           const std::unordered_map<uint64_t, FeatureRegistry::PatternRef>& codes)
        : m_patterns(patterns), m_codes(codes) {}

    int occurrences(const FeatureRegistry::Codes& codes) const override {
        // Any turn of a registered arrangement is a key of m_codes, so the first code finds it in
        // whatever orientation the group stands.
        const auto found = m_codes.find(codes[0]);
        if (found == m_codes.end()) {
            return 0;
        }
        return m_patterns[static_cast<std::size_t>(found->second.patternIndex)].empty() ? 2 : 1;
    }
    std::vector<RigidBar> feature(const FeatureRegistry::Codes& codes) const override {
        return m_patterns[static_cast<std::size_t>(m_codes.at(codes[0]).patternIndex)];
    }

private:
    const std::vector<std::vector<RigidBar>>& m_patterns;
    const std::unordered_map<uint64_t, FeatureRegistry::PatternRef>& m_codes;
};

} // namespace

void FeatureRegistry::findChangesWithBar(const RigidBar& bar, FeatureSet& added, FeatureSet& removed,
                                         SubsetSearch search) const {
    // Bars sharing a 5-cell window with the new bar lie at most 4 cells away: for a bar at column
    // 10, columns 6 to 14. The index clamps this to the field.
    IntRect near{bar.x - 4, bar.y - 4, bar.x + 4, bar.y + 4};
    findChanges(bar, m_barIndex.getBarsInRect(near), RegisteredArrangements(m_patterns, m_codes), added,
                removed, search);
}

// Collects the new groups first and judges them afterwards, because a later group can still repeat
// the arrangement of an earlier one. Results are inserted into `added` and `removed` without
// clearing them.
void FeatureRegistry::findChanges(const RigidBar& bar, const std::vector<RigidBar>& around,
                                  const Arrangements& known, FeatureSet& added, FeatureSet& removed,
                                  SubsetSearch search) {
    struct Candidate {
        std::vector<RigidBar> bars; // emptied once a second new group shares the arrangement
        Codes codes;
    };
    std::map<uint64_t, Candidate> candidates;
    const Check estimateCheck = [&known, &candidates](const std::vector<RigidBar>& bars) {
        // A group too wide for the window is passed over, not closed: three of its four bars may
        // still fit.
        if (!fitsWindow(bars)) {
            return true;
        }
        int seen = 1;
        const Codes codes = patternCodes(bars);
        // A candidate is stored under its unturned code only, so all four codes of this group are
        // tried to find it in another orientation.
        for (uint64_t code : codes) {
            const auto found = candidates.find(code);
            if (found != candidates.end()) {
                seen = 2; // twice among the new groups
                found->second.bars.clear();
            }
        }
        if (isSymmetric(codes)) {
            seen = 2;
        }
        if (seen == 1) {
            candidates[codes[0]] = Candidate{bars, codes};
        }
        // A total above 2 closes the group and its subsets. A first new group whose arrangement
        // stands once on the field gives 1 + 1 = 2 and the search goes on; if it already stands
        // there more than once, 1 + 2 = 3 ends it.
        return seen + known.occurrences(codes) <= 2;
    };
    if (search == SubsetSearch::Literal) {
        searchSubsetsLiteral({{bar}, around}, {true, false}, estimateCheck);
    } else {
        searchSubsets({{bar}, around}, {true, false}, estimateCheck);
    }
    for (const auto& entry : candidates) {
        const Candidate& candidate = entry.second;
        const int occurrences = known.occurrences(candidate.codes);
        if (occurrences == 0) {
            if (!candidate.bars.empty()) {
                // The bars keep the search's order: the new bar first, then those of `around` in
                // their given order.
                added.insert(candidate.bars);
            }
        } else if (occurrences == 1) {
            // Holds even if the candidate's bars were emptied: one new group or several, the known
            // feature is no longer unique.
            removed.insert(known.feature(candidate.codes));
        }
    }
}

FeatureSet FeatureRegistry::validFeatures() const {
    FeatureSet features;
    for (const auto& pattern : m_patterns) {
        if (!pattern.empty()) {
            features.insert(pattern);
        }
    }
    return features;
}

void FeatureRegistry::searchSubsets(const std::vector<std::vector<RigidBar>>& groups,
                                    const std::vector<bool>& required, const Check& check) {
    const FlatBars flat = flatten(groups, required);
    const std::size_t n = flat.bars.size();
    if (flat.impossible || n == 0) {
        return;
    }
    // SmallSubset::key stores index + 1 in 16 bits, which this limit guarantees.
    if (n >= 0xffff) {
        throw std::length_error("subset search over too many bars");
    }
    const auto meets = [&flat](const SmallSubset& subset) {
        for (std::size_t g : flat.requiredGroups) {
            bool found = false;
            for (uint32_t i = 0; i < subset.count && !found; ++i) {
                found = flat.groupOf[subset.index[i]] == g;
            }
            if (!found) {
                return false;
            }
        }
        return true;
    };

    // A breadth-first search from the whole set only passes through the subsets of more than
    // four bars, none of which is checked or closed; it reaches every qualifying subset of
    // min(4, n) bars, first in ascending order of their masks. Start from there.
    std::deque<SmallSubset> queue;
    const uint32_t size = static_cast<uint32_t>(std::min<std::size_t>(4, n));
    SmallSubset current;
    current.count = size;
    // Starting at `position` leaves enough lower indices for the places still to fill. For five
    // bars the order is {0,1,2,3}, {0,1,2,4}, {0,1,3,4}, {0,2,3,4}, {1,2,3,4}, masks 15, 23, 27,
    // 29 and 30.
    std::function<void(uint32_t, uint32_t)> enumerate = [&](uint32_t position, uint32_t limit) {
        // position counts down from the highest index; each index runs upwards below the one
        // above it, so the outer loops hold the higher bits and masks ascend.
        for (uint32_t index = position; index < limit; ++index) {
            current.index[position] = index;
            if (position == 0) {
                if (meets(current)) {
                    queue.push_back(current);
                }
            } else {
                enumerate(position - 1, index);
            }
        }
    };
    enumerate(size - 1, static_cast<uint32_t>(n));

    const std::vector<RigidBar>& all = flat.bars;
    std::unordered_set<uint64_t> done;
    std::vector<RigidBar> bars;
    while (!queue.empty()) {
        const SmallSubset subset = queue.front();
        queue.pop_front();
        // Dropping a bar can lose the last one of a required group, and no smaller subset would
        // regain it, so the branch ends here.
        if (!meets(subset)) {
            continue;
        }
        // The same subset is reached from several larger ones: {0, 1} comes from both {0, 1, 2}
        // and {0, 1, 3}. Only the first arrival counts.
        if (!done.insert(subset.key()).second) {
            continue;
        }
        if (subset.count == 0) {
            continue;
        }
        bars.clear();
        for (uint32_t i = 0; i < subset.count; ++i) {
            bars.push_back(all[subset.index[i]]);
        }
        // The queue hands out larger subsets before smaller ones, so none of this subset's proper
        // subsets has been offered yet and marking them done keeps them all from the check.
        if (!check(bars)) {
            // Close the subset and every subset of it.
            for (uint32_t mask = 0; mask < (1u << subset.count); ++mask) {
                SmallSubset part;
                for (uint32_t i = 0; i < subset.count; ++i) {
                    if (mask & (1u << i)) {
                        part.index[part.count++] = subset.index[i];
                    }
                }
                done.insert(part.key());
            }
            continue;
        }
        // Dropping the highest index first queues the results by ascending mask, as the literal
        // search does: {0,1,2,3} yields masks 7, 11, 13 and 14.
        for (uint32_t position = subset.count; position-- > 0;) {
            queue.push_back(subset.without(position));
        }
    }
}

void FeatureRegistry::searchSubsetsLiteral(const std::vector<std::vector<RigidBar>>& groups,
                                           const std::vector<bool>& required, const Check& check) {
    const FlatBars flat = flatten(groups, required);
    const std::size_t n = flat.bars.size();
    if (n > 63) {
        throw std::length_error("literal subset search over more than 63 bars");
    }
    // One mask per required group over the flattened bar order: groups of 1 and 3 bars get masks 1
    // and 14. An empty required group gets mask 0, which no subset can meet, so nothing is
    // offered.
    std::vector<uint64_t> requiredMasks;
    {
        std::size_t k = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            uint64_t mask = 0;
            for (std::size_t i = 0; i < groups[g].size(); ++i, ++k) {
                mask |= uint64_t{1} << k;
            }
            if (g < required.size() && required[g]) {
                requiredMasks.push_back(mask);
            }
        }
    }
    // One flag for each of the 2^n subsets, indexed by mask: 1024 for ten bars, doubling with each
    // bar more.
    std::vector<bool> done(std::size_t{1} << n, false);
    std::deque<uint64_t> queue{n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1};
    std::vector<RigidBar> bars;
    while (!queue.empty()) {
        const uint64_t s = queue.front();
        queue.pop_front();
        bool meets = true;
        for (uint64_t mask : requiredMasks) {
            meets = meets && (s & mask) != 0;
        }
        if (!meets || done[s]) {
            continue;
        }
        done[s] = true;
        bars.clear();
        for (std::size_t k = 0; k < n; ++k) {
            if (s & (uint64_t{1} << k)) {
                bars.push_back(flat.bars[k]);
            }
        }
        if (bars.empty()) {
            continue;
        }
        // Sets of more than four bars are never checked, only taken apart further.
        if (bars.size() <= 4 && !check(bars)) {
            // Every subset of s, s itself included.
            for (uint64_t sub = s;; sub = (sub - 1) & s) {
                done[sub] = true;
                // (sub - 1) & s steps to the next smaller submask: for s = 5 the sequence is 5, 4,
                // 1, 0. The loop must stop at 0, where subtracting 1 would wrap round and start
                // again at s.
                if (sub == 0) {
                    break;
                }
            }
            continue;
        }
        for (std::size_t k = n; k-- > 0;) {
            if (s & (uint64_t{1} << k)) {
                queue.push_back(s & ~(uint64_t{1} << k));
            }
        }
    }
}

} // namespace OndrixService
