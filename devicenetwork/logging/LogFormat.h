/*
 * Turns the library's levels, handles, task ids, statuses, features, versions and stream blocks
 * into text inside fmt format strings. Small wrapper structs give a plain integer its own wording,
 * since a bare number would print as digits. Two lookup functions defined in Logging.cpp supply
 * names that the formatters pass on. Each formatter derives from the string_view one and inherits
 * its parse(); those that end in the base format() honour width and alignment, while those that
 * write through format_to ignore them.
 */
#pragma once
// How the library's own types read in log lines.

#include "link/LinkTypes.h"
#include "link/NodeTypes.h"

#include <Ondrix/DeviceNetwork/Types.h>

#include <fmt/format.h>

#include <string_view>

namespace Ondrix::DeviceNetwork {

// A level as setLogLevel names it: 0 "Trace" .. 6 "Off", anything else empty.
struct LogLevelName {
    int32_t level;
};

// A node handle: 0 reads "Null", others in decimal.
struct HandleText {
    NodeHandle handle;
};

// Both take raw integers and check the range themselves, so a value outside the enumeration still
// gives a text.
std::string_view logLevelName(int32_t level);
std::string_view taskStatusName(uint8_t status);

} // namespace Ondrix::DeviceNetwork

template <> struct fmt::formatter<Ondrix::DeviceNetwork::LogLevelName> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const Ondrix::DeviceNetwork::LogLevelName& value, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(Ondrix::DeviceNetwork::logLevelName(value.level),
                                                        ctx);
    }
};

template <> struct fmt::formatter<Ondrix::DeviceNetwork::HandleText> : fmt::formatter<std::string_view> {
    template <class Context> auto format(const Ondrix::DeviceNetwork::HandleText& value, Context& ctx) const {
        // 0 goes through the base formatter as a word; 125 would be written as the digits 125.
        if (value.handle == 0)
            return fmt::formatter<std::string_view>::format("Null", ctx);
        return fmt::format_to(ctx.out(), "{}", value.handle);
    }
};

// A task id: the GUID between double quotes, lower-case.
template <> struct fmt::formatter<Ondrix::DeviceNetwork::TaskId> : fmt::formatter<std::string_view> {
    template <class Context> auto format(const Ondrix::DeviceNetwork::TaskId& id, Context& ctx) const {
        // Zero padding keeps the length at 38 characters, quotes included: data1 = 0x1A reads
        // 0000001a. The first two bytes of data4 form the fourth group and the other six the last.
        return fmt::format_to(ctx.out(),
                              "\"{:08x}-{:04x}-{:04x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}\"",
                              id.data1, id.data2, id.data3, id.data4[0], id.data4[1], id.data4[2],
                              id.data4[3], id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
    }
};

template <> struct fmt::formatter<Ondrix::DeviceNetwork::TaskStatus> : fmt::formatter<std::string_view> {
    template <class Context> auto format(Ondrix::DeviceNetwork::TaskStatus status, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(
            Ondrix::DeviceNetwork::taskStatusName(static_cast<uint8_t>(status)), ctx);
    }
};

// One feature has a name here; another value reads "Unknown" instead of failing the log line.
template <> struct fmt::formatter<Ondrix::DeviceNetwork::LinkFeature> : fmt::formatter<std::string_view> {
    template <class Context> auto format(Ondrix::DeviceNetwork::LinkFeature feature, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(
            feature == Ondrix::DeviceNetwork::LinkFeature::HeaderCompression ? "HeaderCompression"
                                                                             : "Unknown",
            ctx);
    }
};

template <> struct fmt::formatter<Ondrix::DeviceNetwork::InteropVersion> : fmt::formatter<std::string_view> {
    template <class Context> auto format(const Ondrix::DeviceNetwork::InteropVersion& v, Context& ctx) const {
        return fmt::format_to(ctx.out(), "{}.{}.{}", v.major, v.minor, v.patch);
    }
};

// "Id = 3; Size 16; Type State; Complete list " and the 30 list bits, highest first.
template <> struct fmt::formatter<Ondrix::DeviceNetwork::StreamBlock> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const Ondrix::DeviceNetwork::StreamBlock& block, Context& ctx) const {
        auto out = fmt::format_to(ctx.out(), "Id = {}; Size {}; Type {}; Complete list ", block.id,
                                  block.size, block.isState() ? "State" : "Event");
        // Writes exactly 30 digits: flags = 5 gives 27 zeros and then 101. Bits above 29 are not
        // shown.
        for (int bit = 29; bit >= 0; --bit)
            *out++ = (block.flags >> bit) & 1 ? '1' : '0';
        // The advanced iterator must be returned, or fmt would continue from the wrong place.
        return out;
    }
};
