/*
 * Registers the storage service with a broker under its fixed package, service and class names,
 * for the given library.
 */
#include "service/StorageServiceIdentity.h"

#include <Ondrix/Platform/AppServiceBroker.h>

namespace Ondrix::Storage {

void registerStorageService(Platform::AppServiceBroker& broker, const char* libraryBaseName) {
    broker.registerService(kStoragePackageFamilyName, kStorageAppServiceName, libraryBaseName,
                           kStorageServiceClassId);
}

} // namespace Ondrix::Storage
