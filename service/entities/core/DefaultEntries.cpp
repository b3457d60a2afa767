#include "entities/core/DefaultEntries.h"

#include "entities/core/StorageGroups.h"
#include "entities/core/StorageSettings.h"
#include "records/Base64.h"
#include "records/Serialization.h"
#include "records/VuntEnvironment.h"
#include "records/VuntEnvironmentRigid.h"
#include "records/VuntPlacement.h"

#include <Ondrix/StorageClient/StorageCalls.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

using namespace Ondrix::Records;

namespace OndrixService {

namespace StorageClient = Ondrix::StorageClient;
using StorageClient::IStorage;

namespace {

constexpr const char* kRigidKind = "Rigid";

// A step that failed on a key of the group being prepared; it ends the work on that group.
class StepFailed : public std::runtime_error {
public:
    StepFailed(std::string key, const std::string& text) : std::runtime_error(text), m_key(std::move(key)) {}
    const std::string& key() const { return m_key; }

private:
    std::string m_key;
};

struct TextEntry {
    const char* name;
    std::string value;
};

// Rigid environments on scheme "yellow", stored as containers of version 0 whose data is a rigid
// record of version 0; kept as the exact texts that earlier releases stored.
const TextEntry kDefaultEnvironments[] = {
    {"Fenrik", "AAVSaWdpZBcABnllbGxvdwQEBAABAQMBAQEDAAEAAA"},
    {"FenrikExtended", "AAVSaWdpZBcABnllbGxvdwUFBAEEAAIAAAQCAQABAQ"},
    {"FenrikX2", "AAVSaWdpZCMABnllbGxvdwgECAcBAQUAAAUDAAABAQEDAAEAAAMCAgUBAg"},
    {"FenrikX4", "AAVSaWdpZDIABnllbGxvdwgIDQMFAwABAQEAAAcBAQUAAAEHAAUHAAcFAQYDAQQFAwEEAwMCAAAFAQ"},
};
constexpr const char* kDefaultEnvironment = "Fenrik";

struct PlacementEntry {
    const char* name;
    VuntPlacement::Vector3 position; // metres
    VuntPlacement::Vector3 rotation; // radians
};

// The float literals are the exact values earlier releases stored: 0.16580628f and 0.165806f
// are two different floats, and both are meant.
const PlacementEntry kDefaultPlacements[] = {
    {"Identity", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    {"OculusRiftUniversal", {0.0045f, -0.0365f, 0.0807f}, {0.165806f, 0.0f, 1.570796f}},
    {"OculusGoUniversal", {0.0f, -0.033f, 0.077f}, {0.0f, 0.0f, 1.570796f}},
    {"ViveProUniversal", {0.0f, -0.005f, 0.0955f}, {0.0f, 0.0f, 0.0f}},
    {"PicoGoblin2", {0.038f, -0.039f, 0.078f}, {0.0f, 0.0f, 3.141593f}},
    {"PicoGoblin2Universal", {-0.006f, -0.032f, 0.08f}, {0.048869f, 0.0f, -1.570796f}},
    {"OculusRiftS", {0.0f, -0.01f, 0.073f}, {0.08726646f, 0.0f, 0.0f}},
    {"OculusQuest", {0.0f, -0.0365f, 0.0807f}, {0.16580628f, 0.0f, -1.5707964f}},
};
constexpr const char* kDefaultPlacement = "Identity";

// A host followed by ":" and a port number ("127.0.0.1:40123").
bool hasPort(const std::string& host) {
    const auto colon = host.find(':');
    return colon != std::string::npos && colon + 1 < host.size() &&
           host.find(':', colon + 1) == std::string::npos &&
           std::all_of(host.begin() + colon + 1, host.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The base URL of an update server: the configured host, the update servers' port unless the
// setting names one (a server tried on this machine, for instance), no path, no trailing slash.
std::string updateServerUrl(const char* variable, const char* fallback) {
    const char* configured = std::getenv(variable);
    const std::string host = configured != nullptr && *configured != '\0' ? configured : fallback;
    if (hasPort(host))
        return "http://" + host;
    return "http://" + host + ":" + std::to_string(Settings::kUpdateServerPort);
}

constexpr const char* kDefaultUpdateServer = "update";

// A rigid record stored without its version number begins with the length of its scheme name.
// Only a payload that reads completely as such a record is taken for one, so a record of any
// later layout is never rewritten.
bool isUnversionedRigidRecord(const Serialization::Bytes& data) {
    // A version-0 or version-1 record begins with its version byte 0 or 1; a scheme name of
    // fewer than two characters cannot be told from it and stays unconverted.
    if (data.empty() || data[0] <= 1)
        return false;
    try {
        Serialization::Reader reader(data);
        VuntEnvironmentRigidV0::deserializeFields(reader);
        return reader.remaining() == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The start-up procedure over the storage interface itself. A failing step travels as a
// StepFailed out of its group's preparation, which it ends; the next group is prepared all the same.
class DefaultEntriesInstaller {
public:
    explicit DefaultEntriesInstaller(IStorage& storage) : m_storage(storage) {}

    std::vector<DefaultEntriesFailure> run() {
        for (const char* group : {kEnvironmentGroup, kPlacementGroup, kUpdateServerGroup}) {
            try {
                prepareGroup(group, group == std::string(kEnvironmentGroup));
            } catch (const StepFailed& e) {
                m_failures.push_back({group, e.key(), e.what()});
            }
        }
        return std::move(m_failures);
    }

private:
    // Runs one storage call; its failure becomes the step's, named by the key.
    template <class F> static auto step(const std::string& key, const char* what, F&& call) {
        try {
            return call();
        } catch (const std::exception& e) {
            throw StepFailed(key, std::string(what) + ": " + e.what());
        }
    }

    std::string read(const std::string& group, const std::string& key) {
        return step(key, "cannot be read", [&] { return StorageClient::read(&m_storage, group, key); });
    }
    void write(const std::string& group, const std::string& key, const std::string& data) {
        step(key, "cannot be written", [&] { StorageClient::write(&m_storage, group, key, data); });
    }
    void remove(const std::string& group, const std::string& key) {
        step(key, "cannot be removed", [&] { StorageClient::remove(&m_storage, group, key); });
    }
    // The key is the one the listing goes on from.
    std::string next(const std::string& group, const std::string& key) {
        return step(key, "the listing fails", [&] { return StorageClient::next(&m_storage, group, key); });
    }

    // Calls visit(key) for the group's keys in listing order until it returns false.
    template <class F> void walk(const std::string& group, F&& visit) {
        std::string key;
        for (int step = 0; step <= kMaxGroupEntries; ++step) {
            key = next(group, key);
            if (key.empty() || !visit(key))
                return;
        }
        throw StepFailed(std::string(), "the listing does not end");
    }

    void prepareGroup(const std::string& group, bool migrate) {
        if (next(group, std::string()).empty()) {
            installGroupDefaults(group);
            return;
        }
        if (isDefaultEntryValid(group)) {
            if (migrate)
                migrateEnvironments();
            return;
        }
        const std::string first = firstEntry(group);
        if (first.empty())
            installGroupDefaults(group);
        else
            write(group, kDefaultKey, first);
    }

    bool hasKey(const std::string& group, const std::string& wanted) {
        bool found = false;
        walk(group, [&](const std::string& key) {
            found = key == wanted;
            return !found;
        });
        return found;
    }

    // Broken (false) only when ".default" or the entry it names is not listed, or ".default" names
    // itself. A read that fails says nothing about the default: repairing then would overwrite the
    // user's choice for good because of a passing fault, so it ends the group's work instead.
    bool isDefaultEntryValid(const std::string& group) {
        if (!hasKey(group, kDefaultKey))
            return false;
        const std::string name = readListed(group, kDefaultKey);
        if (name == kDefaultKey || !hasKey(group, name))
            return false;
        readListed(group, name);
        return true;
    }

    std::string readListed(const std::string& group, const std::string& key) {
        return step(key, "the default cannot be read and stays as it is",
                    [&] { return StorageClient::read(&m_storage, group, key); });
    }

    std::string firstEntry(const std::string& group) {
        std::string first;
        walk(group, [&](const std::string& key) {
            if (key == kDefaultKey)
                return true;
            first = key;
            return false;
        });
        return first;
    }

    void emptyGroup(const std::string& group) {
        std::string previous;
        for (int step = 0; step <= kMaxGroupEntries; ++step) {
            const std::string first = next(group, std::string());
            if (first.empty())
                return;
            // A store that reports success but keeps the key would keep this loop going.
            if (first == previous)
                throw StepFailed(first, "the store keeps the key after removing it");
            remove(group, first);
            previous = first;
        }
        throw StepFailed(std::string(), "the group does not become empty");
    }

    void installGroupDefaults(const std::string& group) {
        emptyGroup(group);
        if (group == kEnvironmentGroup) {
            for (const auto& entry : kDefaultEnvironments)
                write(group, entry.name, entry.value);
            write(group, kDefaultKey, kDefaultEnvironment);
        } else if (group == kPlacementGroup) {
            for (const auto& entry : kDefaultPlacements)
                write(group, entry.name,
                      Base64::encode(VuntPlacement::serialize(entry.position, entry.rotation)));
            write(group, kDefaultKey, kDefaultPlacement);
        } else {
            write(group, "update",
                  updateServerUrl(Settings::kPrimaryUpdateHostVariable, Settings::kDefaultPrimaryUpdateHost));
            write(group, "update1",
                  updateServerUrl(Settings::kSecondaryUpdateHostVariable,
                                  Settings::kDefaultSecondaryUpdateHost));
            write(group, kDefaultKey, kDefaultUpdateServer);
        }
    }

    // An entry that cannot be read or written back is skipped: the others still get converted.
    void migrateEnvironments() {
        walk(kEnvironmentGroup, [&](const std::string& key) {
            if (key == kDefaultKey)
                return true;
            try {
                migrateEnvironment(key);
            } catch (const StepFailed& e) {
                m_failures.push_back({kEnvironmentGroup, e.key(), e.what()});
            }
            return true;
        });
    }

    void migrateEnvironment(const std::string& key) {
        const std::string text = read(kEnvironmentGroup, key);
        VuntEnvironment container;
        try {
            const Serialization::Bytes bytes = Base64::decode(text);
            Serialization::Reader reader(bytes);
            container = VuntEnvironment::deserialize(reader);
            // Trailing bytes mean a layout this program does not know: leave the entry alone.
            if (reader.remaining() != 0)
                return;
        } catch (const std::exception&) {
            // Not a readable environment: it stays as it is for whoever can read it.
            return;
        }
        if (container.kind != kRigidKind || !isUnversionedRigidRecord(container.data))
            return;
        container.data.insert(container.data.begin(), uint8_t{0});
        write(kEnvironmentGroup, key, Base64::encode(container.serialize()));
    }

    IStorage& m_storage;
    std::vector<DefaultEntriesFailure> m_failures;
};

} // namespace

std::vector<DefaultEntriesFailure> installDefaultEntries(IStorage& storage) {
    return DefaultEntriesInstaller(storage).run();
}

} // namespace OndrixService
