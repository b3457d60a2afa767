#pragma once

// The groups of the program's store and the rules that every walk over them follows.
namespace OndrixService {

inline constexpr const char* kEnvironmentGroup = "environment";
inline constexpr const char* kPlacementGroup = "placement";
inline constexpr const char* kUpdateServerGroup = "updateServer";

// In every group, the key that names the group's default entry.
inline constexpr const char* kDefaultKey = ".default";

// The longest walk over the keys of one group. A store that lists more keys than this, or
// lists them in a cycle, is cut off there instead of holding the GUI thread for ever.
inline constexpr int kMaxGroupEntries = 100000;

} // namespace OndrixService
