#pragma once

namespace OndrixService {

// The platform services' types of module "OndrixService": the link provider, SVG documents, the
// drawer gesture filter and the toast's duration enumeration.
void registerShellQmlTypes();

} // namespace OndrixService
