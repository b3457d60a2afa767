/*
 * Builds repeatable random fields for the benchmarks and keeps the costly inputs they need.
 * Schemes are looked up by name once and held in function-level statics, and both kinds of cache
 * are built from them on first request. Later calls with the same name share the same object, so
 * that setup is paid once per process.
 */
#pragma once

#include "environment/core/RigidEditorField.h"
#include "environment/core/VuntSimulationSettings.h"
#include "records/VuntEnvironmentRigidScheme.h"

#include <map>
#include <memory>
#include <random>
#include <string>

// Fields and caches the environment benchmarks share.
namespace EnvironmentBench {

inline const Ondrix::Records::VuntEnvironmentRigidScheme& scheme(const std::string& name) {
    static std::map<std::string, Ondrix::Records::VuntEnvironmentRigidScheme> schemes;
    // References into a std::map survive later insertions, so a returned scheme stays valid when
    // others are added.
    auto found = schemes.find(name);
    if (found == schemes.end()) {
        found = schemes.emplace(name, *Ondrix::Records::VuntEnvironmentRigidScheme::find(name)).first;
    }
    return found->second;
}

inline std::shared_ptr<const OndrixService::RigidEditorField::Cache> editorCache(const std::string& name) {
    static std::map<std::string, std::shared_ptr<const OndrixService::RigidEditorField::Cache>> caches;
    // Indexing inserts a null pointer for a new name, which the check below then fills.
    auto& cache = caches[name];
    if (!cache) {
        cache = std::make_shared<const OndrixService::RigidEditorField::Cache>(scheme(name));
    }
    return cache;
}

// A metric cache of the scheme under the default settings, built once.
template <typename Cache> std::shared_ptr<const Cache> metricCache(const std::string& name) {
    // Each Cache type gets its own map, because statics belong to the template instantiation.
    static std::map<std::string, std::shared_ptr<const Cache>> caches;
    auto& cache = caches[name];
    if (!cache) {
        cache = std::make_shared<const Cache>(scheme(name), OndrixService::VuntSimulationSettings{});
    }
    return cache;
}

// A square field with up to `bars` acceptable bars at random places and rotations.
inline OndrixService::RigidEditorField randomField(const std::string& name, int side, std::size_t bars,
                                                   unsigned seed) {
    OndrixService::RigidEditorField field({side, side}, editorCache(name));
    std::mt19937 random(seed);
    // The cap ends the search when the field is too crowded: side 100 allows 2,000,000 tries,
    // after which fewer bars are returned.
    for (int tries = 0; tries < side * side * 200 && field.bars().size() < bars; ++tries) {
        const Ondrix::Records::RigidBar bar{static_cast<int32_t>(random() % side),
                                            static_cast<int32_t>(random() % side),
                                            static_cast<uint8_t>(random() % 4)};
        if (field.isBarAcceptable(bar)) {
            field.addBar(bar);
        }
    }
    return field;
}

} // namespace EnvironmentBench
