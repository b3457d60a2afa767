/*
 * Supplies the environment tests with schemes, editor caches and randomly filled fields. A cache
 * is built from the scheme found by name, and the random filling leaves it to the field to accept
 * or refuse a bar.
 */
#include "EnvironmentTestSupport.h"

using namespace Ondrix::Records;
using namespace OndrixService;

namespace EnvironmentTest {

VuntEnvironmentRigidScheme scheme(const std::string& name) {
    if (auto found = VuntEnvironmentRigidScheme::find(name)) {
        return *found;
    }
    return VuntEnvironmentRigidScheme{};
}

std::shared_ptr<const RigidEditorField::Cache> editorCache(const std::string& name) {
    return std::make_shared<const RigidEditorField::Cache>(scheme(name));
}

std::vector<std::string> allSchemeNames() {
    std::vector<std::string> names;
    for (const auto& s : VuntEnvironmentRigidScheme::table()) {
        names.push_back(s.name);
    }
    names.push_back("");
    return names;
}

void placeRandomAcceptableBars(RigidEditorField& field, int count, std::mt19937& random) {
    // Both sides must be above 0, since cells are drawn modulo them.
    const int64_t w = field.width(), h = field.height();
    // The limit is on the field's whole bar count, so bars already there use up part of it. The 50
    // tries per wanted bar end the loop when no room is left.
    for (int tries = 0; tries < count * 50 && static_cast<int>(field.bars().size()) < count; ++tries) {
        const RigidBar b =
            bar(static_cast<int32_t>(random() % static_cast<uint64_t>(w)),
                static_cast<int32_t>(random() % static_cast<uint64_t>(h)), static_cast<int>(random() % 4));
        if (field.isBarAcceptable(b)) {
            field.addBar(b);
        }
    }
}

} // namespace EnvironmentTest
