#pragma once
// What the host sent to a simulated device, for tests: every packet after the host's first
// zero-length transfer, and what they meant (task launches with the host's echo of the streams,
// properties written and deleted, commands), and the raw transfers both ways.

#include "usb/Simulator/SimulatorConfig.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace OndrixUsbLibrary::Simulator {

struct HostPacket {
    uint8_t address;
    uint8_t kind;
    Bytes payload;
};

struct StreamDescriptor {
    uint8_t id;
    uint8_t size;
    uint32_t flags;
};

inline bool operator==(const StreamDescriptor& a, const StreamDescriptor& b) {
    return a.id == b.id && a.size == b.size && a.flags == b.flags;
}

// A StatusTask Created from the host, the Broadcasts that followed it and whether Run came.
struct TaskLaunch {
    uint8_t address;
    TaskId task;
    std::vector<StreamDescriptor> echoed;
    bool run = false;
};

struct PropertyWrite {
    uint8_t address;
    std::string key;
    Bytes value;
};

struct PropertyDeletion {
    uint8_t address;
    std::string key;
};

struct Command {
    uint8_t address;
    uint8_t value;
};

class Recorder {
public:
    struct Log {
        std::vector<HostPacket> packets;
        std::vector<TaskLaunch> launches;
        std::vector<PropertyWrite> propertyWrites;
        std::vector<PropertyDeletion> deletions;
        std::vector<Command> commands;
        // Host transfers as written (the zero-length ones included) and device transfers as sent.
        std::vector<Bytes> hostTransfers;
        std::vector<Bytes> deviceTransfers;
        // What the device could not read of the host's bytes.
        std::vector<std::string> protocolErrors;
        // Every packet the bootloader's write task took, as the host sent it.
        std::vector<Bytes> firmwarePackets;
        // The device's side of an update in order, one line each: "switch <address>", "left",
        // "attached <product id>", "firmware packet" for each packet the write task took, "firmware
        // accepted <version>" or "firmware rejected", "command <address> <value>", "property
        // <address> <key>".
        std::vector<std::string> timeline;
    };

    Log snapshot() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }

    // Waits until the log satisfies the predicate (called under the recorder's lock).
    template <class Predicate> bool waitFor(Predicate predicate, std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return predicate(m_log); });
    }

    // Applies a change to the log and wakes waiters.
    template <class Change> void record(Change change) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            change(m_log);
        }
        m_changed.notify_all();
    }

    void clear() {
        record([](Log& log) { log = Log{}; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Log m_log;
};

} // namespace OndrixUsbLibrary::Simulator
