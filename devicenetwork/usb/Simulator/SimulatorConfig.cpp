/*
 * Turns a JSON text into the DeviceConfig list that simulated devices are built from, or builds a
 * default two-node device when no file is configured. Reading goes top down: settings lead to a
 * file, its text to devices, and those to nodes, bootloader and fault sections. The readers share
 * no state; what they pass along is `where`, a path that grows on the way down and ends up in the
 * error text. A value that is absent mostly keeps the default of its struct, while one of the
 * wrong type or range throws and ends the whole read, so callers get a complete list or none.
 */
#include "usb/Simulator/SimulatorConfig.h"

#include "usb/UsbSettings.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace OndrixUsbLibrary::Simulator {

namespace {

using Json = nlohmann::json;

// A configuration is a few nodes and properties; anything larger is not one.
constexpr std::size_t kMaxConfigBytes = 1 << 20;

// A bad second node gives, for instance, "Simulator configuration: devices[0].nodes[1].address:
// out of range". The [[noreturn]] lets functions that return a value end a branch with this call,
// as the catch in taskId does.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error("Simulator configuration: " + where + ": " + what);
}

// Both bounds are inclusive. The comparison runs in int64_t, before the narrowing cast, so 300 for
// a uint8_t is refused instead of wrapping to 44. A JSON 5.0 is a float to the parser and is
// refused too.
template <class T> T number(const Json& value, const std::string& where, T low, T high) {
    if (!value.is_number_integer())
        fail(where, "not a whole number");
    const auto n = value.get<int64_t>();
    if (n < static_cast<int64_t>(low) || n > static_cast<int64_t>(high))
        fail(where, "out of range");
    return static_cast<T>(n);
}

// Absent means false, but a null or a 0 is an error. The contains test has to come first, because
// operator[] on a const Json requires the key to exist.
bool flag(const Json& object, const char* name, const std::string& where) {
    if (!object.contains(name))
        return false;
    if (!object[name].is_boolean())
        fail(where + "." + name, "not true or false");
    return object[name].get<bool>();
}

// An absent delay is zero, the same as the default of the fields it fills. The upper bound of
// 600000 is ten minutes.
std::chrono::milliseconds milliseconds(const Json& object, const char* name, const std::string& where) {
    if (!object.contains(name))
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(number<uint32_t>(object[name], where + "." + name, 0, 600000));
}

// The JSON type decides the base: the text "10" is read as hexadecimal and gives 16, while the
// number 10 stays ten.
uint16_t usbId(const Json& value, const std::string& where) {
    if (value.is_string()) {
        const auto id = parseUsbId(value.get<std::string>());
        if (!id)
            fail(where, "not a 16-bit hexadecimal id");
        return *id;
    }
    return number<uint16_t>(value, where, 0, 0xFFFF);
}

// Takes two digits at a time, so "0aff" gives the bytes 10 and 255. An empty text is valid and
// gives an empty value.
Bytes hexBytes(const std::string& text, const std::string& where) {
    if (text.size() % 2 != 0)
        fail(where, "odd number of hexadecimal digits");
    Bytes bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto byte = parseUsbId(text.substr(i, 2));
        if (!byte)
            fail(where, "not hexadecimal");
        // Two hexadecimal digits are at most 0xFF, so narrowing the 16-bit result loses nothing.
        bytes.push_back(static_cast<uint8_t>(*byte));
    }
    return bytes;
}

// The three short names are matched exactly, case included, before the text is tried as a GUID.
TaskId taskId(const Json& value, const std::string& where) {
    if (!value.is_string())
        fail(where, "not a task name or id");
    const std::string text = value.get<std::string>();
    if (text == "property")
        return Ondrix::DeviceNetwork::PropertyManagerTaskId;
    if (text == "echo")
        return EchoTaskId;
    if (text == "bootloaderSwitch")
        return Ondrix::DeviceUpdate::BootloaderSwitchTaskId;
    if (text.size() != 36)
        fail(where, "\"" + text + "\" is neither \"property\", \"echo\", \"bootloaderSwitch\" nor a GUID");
    // copy() writes no terminator, so the 37th char has to be zero beforehand. The array then has
    // the same size as the 36-character literal given to TaskId::parse for EchoTaskId.
    char guid[37] = {};
    text.copy(guid, 36);
    try {
        return TaskId::parse(guid);
    } catch (...) {
        fail(where, "\"" + text + "\" is not a GUID");
    }
}

InteropVersion version(const Json& value, const std::string& where) {
    if (!value.is_string())
        fail(where, "not a version text like \"5.2.0\"");
    InteropVersion v;
    unsigned major = 0, minor = 0, patch = 0;
    char end = 0;
    // The %c is there to catch trailing text: "5.2.0" converts three fields, "5.2.0x" converts
    // four and "5.2" two, and three is the one count accepted.
    if (std::sscanf(value.get<std::string>().c_str(), "%u.%u.%u%c", &major, &minor, &patch, &end) != 3)
        fail(where, "not a version text like \"5.2.0\"");
    v.major = major;
    v.minor = minor;
    v.patch = patch;
    return v;
}

NodeFaults nodeFaults(const Json& object, const std::string& where) {
    NodeFaults f;
    // contains() is false on anything that is not an object, so without this check "faults": true
    // would pass as a node with no faults.
    if (!object.is_object())
        fail(where, "not an object");
    f.noAnswerToCreated = flag(object, "noAnswerToCreated", where);
    f.failCreated = flag(object, "failCreated", where);
    f.statusTask4 = flag(object, "statusTask4", where);
    f.runStopBeforeFinished = flag(object, "runStopBeforeFinished", where);
    f.silentTasks = flag(object, "silentTasks", where);
    f.duplicateStatus = flag(object, "duplicateStatus", where);
    f.wrongSizeStatus = flag(object, "wrongSizeStatus", where);
    f.hugePropertyHeader = flag(object, "hugePropertyHeader", where);
    f.extraType4Packet = flag(object, "extraType4Packet", where);
    f.zeroPromisedTasks = flag(object, "zeroPromisedTasks", where);
    f.repeatedSupportedTask = flag(object, "repeatedSupportedTask", where);
    f.endTaskOnGet = flag(object, "endTaskOnGet", where);
    f.refuseSets = flag(object, "refuseSets", where);
    // Zero is a valid index here, and a valid address below, so these two stay unset when absent
    // instead of falling back to a number.
    if (object.contains("endTaskAtKeyIndex"))
        f.endTaskAtKeyIndex =
            number<uint32_t>(object["endTaskAtKeyIndex"], where + ".endTaskAtKeyIndex", 0, 0xFFFFFFFFu);
    if (object.contains("parentAfterReconnect"))
        f.parentAfterReconnect =
            number<uint8_t>(object["parentAfterReconnect"], where + ".parentAfterReconnect", 0, 127);
    f.replyDelay = milliseconds(object, "replyDelayMs", where);
    return f;
}

// The address is the one required key. Depth and parent are taken as given, without being derived
// from each other, and taskValues has no key in the JSON.
NodeConfig node(const Json& object, const std::string& where) {
    if (!object.is_object())
        fail(where, "not an object");
    NodeConfig n;
    if (!object.contains("address"))
        fail(where, "no address");
    n.address = number<uint8_t>(object["address"], where + ".address", 0, 127);
    if (object.contains("version"))
        n.version = version(object["version"], where + ".version");
    if (object.contains("depth"))
        n.depth = number<uint8_t>(object["depth"], where + ".depth", 0, 255);
    // An explicit null counts as no parent, the same as leaving the key out, so a root can be
    // written either way.
    if (object.contains("parent") && !object["parent"].is_null())
        n.parent = number<uint8_t>(object["parent"], where + ".parent", 0, 127);
    if (object.contains("tasks")) {
        if (!object["tasks"].is_array())
            fail(where + ".tasks", "not a list");
        for (std::size_t i = 0; i < object["tasks"].size(); ++i)
            n.tasks.push_back(taskId(object["tasks"][i], where + ".tasks[" + std::to_string(i) + "]"));
    }
    if (object.contains("properties")) {
        const Json& list = object["properties"];
        if (!list.is_array())
            fail(where + ".properties", "not a list");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = where + ".properties[" + std::to_string(i) + "]";
            const Json& entry = list[i];
            if (!entry.is_object() || !entry.contains("key") || !entry["key"].is_string())
                fail(at, "not an object with a \"key\" text");
            const std::string key = entry["key"].get<std::string>();
            // Keys travel in a 32-byte field that is read back up to the first NUL, so a longer
            // key would not fit and an embedded NUL would cut it short. The limit counts UTF-8
            // bytes, not characters: "é" uses two.
            if (key.empty() || key.size() > 32 || key.find('\0') != std::string::npos)
                fail(at, "a key is 1 to 32 bytes without NUL");
            // When both forms are present and "text" is a string, it wins and "hex" is not looked
            // at. The bytes are stored without a terminating NUL.
            if (entry.contains("text") && entry["text"].is_string()) {
                const std::string text = entry["text"].get<std::string>();
                n.properties.emplace_back(key, Bytes(text.begin(), text.end()));
            } else if (entry.contains("hex") && entry["hex"].is_string()) {
                n.properties.emplace_back(key, hexBytes(entry["hex"].get<std::string>(), at + ".hex"));
            } else {
                fail(at, "needs a \"text\" or a \"hex\" value");
            }
        }
    }
    if (object.contains("faults"))
        n.faults = nodeFaults(object["faults"], where + ".faults");
    return n;
}

// The object under `name`, or null when there is none.
const Json* section(const Json& object, const char* name, const std::string& where) {
    if (!object.contains(name))
        return nullptr;
    if (!object[name].is_object())
        fail(where + "." + name, "not an object");
    // Points into the parsed document, so the result is usable only as long as that document
    // lives.
    return &object[name];
}

BootloaderConfig bootloader(const Json& object, const std::string& where) {
    if (!object.is_object())
        fail(where, "not an object");
    BootloaderConfig b;
    if (object.contains("productId"))
        b.productId = usbId(object["productId"], where + ".productId");
    if (object.contains("writePacketSize")) {
        // The range check guards the narrowing to uint8_t, and the next test leaves just its two
        // ends: 64 passes here and is refused there.
        b.writePacketSize = number<uint8_t>(object["writePacketSize"], where + ".writePacketSize", 32, 128);
        if (b.writePacketSize != 32 && b.writePacketSize != 128)
            fail(where + ".writePacketSize", "neither 128 nor 32");
    }
    if (const Json* faults = section(object, "faults", where)) {
        const Json& f = *faults;
        const std::string at = where + ".faults";
        b.faults.rejectFirmware = flag(f, "rejectFirmware", at);
        b.faults.silent = flag(f, "silent", at);
        b.faults.unansweredEnd = flag(f, "unansweredEnd", at);
        // This delay and neverBack are written under "faults" in the JSON but are stored in
        // BootloaderConfig itself, not in its faults member.
        b.leaveDelay = milliseconds(f, "leaveLateMs", at);
        b.neverBack = flag(f, "neverBack", at);
    }
    return b;
}

DeviceConfig device(const Json& object, const std::string& where) {
    if (!object.is_object())
        fail(where, "not an object");
    DeviceConfig d;
    d.vendorId = object.contains("vendorId") ? usbId(object["vendorId"], where + ".vendorId") : usbVendorId();
    if (object.contains("productId"))
        d.productId = usbId(object["productId"], where + ".productId");
    const uint16_t packetSize =
        object.contains("maxPacketSize")
            ? number<uint16_t>(object["maxPacketSize"], where + ".maxPacketSize", 8, 1024)
            : 512;
    // The packet size is the one part of the interface layout that the JSON can change.
    d.interfaces = bulkPairInterface(packetSize);
    if (object.contains("seed"))
        d.seed = number<uint32_t>(object["seed"], where + ".seed", 0, 0xFFFFFFFFu);
    d.splitTransfers = flag(object, "splitTransfers", where);
    // This field defaults to true, and flag() returns false for an absent key, so the guard is
    // needed to keep compression on by default.
    if (object.contains("compressHeaders"))
        d.compressHeaders = flag(object, "compressHeaders", where);
    if (!object.contains("nodes") || !object["nodes"].is_array() || object["nodes"].empty())
        fail(where + ".nodes", "a device needs a list of nodes");
    // List order is kept, and it matters: the device faults unregisteredDataKind and kind46 are
    // tied to the first node.
    for (std::size_t i = 0; i < object["nodes"].size(); ++i)
        d.nodes.push_back(node(object["nodes"][i], where + ".nodes[" + std::to_string(i) + "]"));
    if (object.contains("bootloader"))
        d.bootloader = bootloader(object["bootloader"], where + ".bootloader");
    if (const Json* faults = section(object, "faults", where)) {
        const Json& f = *faults;
        const std::string at = where + ".faults";
        d.faults.bytesBeforeSync = flag(f, "bytesBeforeSync", at);
        d.faults.silent = flag(f, "silent", at);
        d.faults.unregisteredDataKind = flag(f, "unregisteredDataKind", at);
        d.faults.kind46 = flag(f, "kind46", at);
        d.faults.shortWrites = flag(f, "shortWrites", at);
        d.faults.writePause = milliseconds(f, "writePauseMs", at);
        d.faults.replyDelay = milliseconds(f, "replyDelayMs", at);
    }
    return d;
}

// The values are text bytes, "240" being three characters, except for cfg/LedOff.b, which holds
// one byte of value zero and not the character '0'. cfg/Name joins both arguments, as in
// "OndrixBase 0000000000000001".
std::vector<std::pair<std::string, Bytes>> identity(const std::string& name, const std::string& serial) {
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    return {{"sys/HardwareName", text(name)},        {"sys/HardwareSerialNumber", text(serial)},
            {"sys/HardwareVersion", text("2.1")},    {"sys/FirmwareName", text("OndrixTrackerFw")},
            {"sys/FirmwareVersion", text("7.4.2")},  {"sys/ImageVersion", text("7.4.2")},
            {"cfg/Name", text(name + " " + serial)}, {"cfg/Channel", text("11")},
            {"cfg/ReportRateHz", text("240")},       {"cfg/LedOff.b", Bytes{0}}};
}

} // namespace

// Built directly, without passing through the JSON checks, so values changed here must keep to the
// limits by hand, such as keys of 1 to 32 bytes. The bootloader and fault settings keep their
// struct defaults.
DeviceConfig defaultDeviceConfig() {
    DeviceConfig d;
    d.vendorId = usbVendorId();
    d.productId = 0;
    d.interfaces = bulkPairInterface(512);
    NodeConfig root;
    root.address = 1;
    root.depth = 0;
    root.tasks = {Ondrix::DeviceNetwork::PropertyManagerTaskId, EchoTaskId,
                  Ondrix::DeviceUpdate::BootloaderSwitchTaskId};
    root.properties = identity("OndrixBase", kDefaultSerials[0]);
    NodeConfig child;
    child.address = 2;
    child.depth = 1;
    child.parent = 1;
    child.tasks = root.tasks;
    child.properties = identity("OndrixTracker", kDefaultSerials[1]);
    d.nodes = {root, child};
    return d;
}

// An empty "devices" list is accepted and gives no devices, whereas a device with an empty "nodes"
// list is refused.
std::vector<DeviceConfig> parseSimulatorConfig(const std::string& text) {
    Json root;
    try {
        root = Json::parse(text);
    } catch (const std::exception& e) {
        // The parser throws its own exception type, which is not a std::runtime_error, so it is
        // rethrown as the type callers are promised.
        fail("text", e.what());
    }
    if (!root.is_object() || !root.contains("devices") || !root["devices"].is_array())
        fail("top level", "an object with a \"devices\" list is needed");
    std::vector<DeviceConfig> devices;
    for (std::size_t i = 0; i < root["devices"].size(); ++i)
        devices.push_back(device(root["devices"][i], "devices[" + std::to_string(i) + "]"));
    return devices;
}

std::vector<DeviceConfig> loadSimulatorConfig(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("Simulator configuration: cannot read \"" + path + "\"");
    // Room for one byte above the limit tells a file of exactly 1048576 bytes, which is accepted,
    // from a larger one without reading the rest.
    std::string text(kMaxConfigBytes + 1, '\0');
    file.read(&text[0], static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer leaves the stream in a failed state after read(), so the byte
    // count is what gets checked, not the stream.
    if (static_cast<std::size_t>(file.gcount()) > kMaxConfigBytes)
        throw std::runtime_error("Simulator configuration: \"" + path + "\" is larger than 1 MiB");
    text.resize(static_cast<std::size_t>(file.gcount()));
    return parseSimulatorConfig(text);
}

// A variable that is set but empty counts as unset. Once a path is given, a file that cannot be
// read or parsed throws; the default device does not take its place.
std::vector<DeviceConfig> simulatorConfigFromSettings() {
    const char* path = std::getenv("ONDRIX_SIMULATOR_CONFIG");
    if (path && *path)
        return loadSimulatorConfig(path);
    return {defaultDeviceConfig()};
}

} // namespace OndrixUsbLibrary::Simulator
