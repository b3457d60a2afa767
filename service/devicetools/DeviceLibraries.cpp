/*
 * Building the set binds nothing: each lambda asks for its library only when called.
 */
#include "devicetools/DeviceLibraries.h"

#include "shell/LibraryBindings.h"

namespace OndrixService {

DeviceLibraries DeviceLibraries::program() {
    return {[] { return deviceNetworkLibrary(); }, [] { return deviceUpdateLibrary(); },
            [] { return updateClientLibrary(); }};
}

} // namespace OndrixService
