#include "environment/core/RigidEditorField.h"
#include "environment/core/RoutingFile.h"
#include "environment/core/RoutingGrid.h"
#include "records/VuntEnvironmentRigidScheme.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

using namespace Ondrix::Records;
using namespace OndrixService;

// Bodies read for one fixed field (8 x 6 "puzzle", a bar inside and one on the bottom edge).
// A body the reader takes is a valid routing: it writes back byte for byte and its networks
// can be evaluated without leaving the grid.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto cache =
        std::make_shared<const RigidEditorField::Cache>(*VuntEnvironmentRigidScheme::find("puzzle"));
    static const RigidEditorField field = [] {
        RigidEditorField f({8, 6}, cache);
        f.addBar(RigidBar{4, 3, 0});
        f.addBar(RigidBar{4, 0, 0});
        return f;
    }();
    if (size > RoutingFile::maxSize(field)) {
        return 0;
    }
    RoutingState state;
    try {
        state = RoutingFile::parse(data, size, field);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const auto bytes = RoutingFile::serialize(state);
    if (bytes.size() != size || !std::equal(bytes.begin(), bytes.end(), data)) {
        std::abort();
    }
    RoutingGrid grid(field, state);
    grid.evaluateNetworks();
    grid.refreshJoints();
    return 0;
}
