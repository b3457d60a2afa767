#pragma once

namespace OndrixService {

// The entity types of module "OndrixService": share-link utilities, the placement editor, the
// record serializers and the storage models.
void registerEntitiesQmlTypes();

} // namespace OndrixService
