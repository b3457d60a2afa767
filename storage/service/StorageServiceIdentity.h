// Who the storage service is: the names a client connects with and the class the serving
// library activates. The broker knows no service by itself; whoever offers this one registers
// it (the storage client library does when it starts).
#pragma once

#include <Ondrix/Platform/AppModel.h>

namespace Ondrix::Platform {
class AppServiceBroker;
} // namespace Ondrix::Platform

namespace Ondrix::Storage {

inline constexpr const char* kStorageAppServiceName = "ondrixapp.ondrixstorage";
// The service is the program package's own.
inline constexpr const char* kStoragePackageFamilyName = Platform::kPackageFamilyName;
inline constexpr const char* kStorageServiceClassId = "Ondrix.Storage.StorageService";
// Base name of the library the broker activates the service from, beside the client's library.
inline constexpr const char* kStorageServiceLibrary = "OndrixStorage";

// Makes the broker serve the storage service from the library of that base name.
void registerStorageService(Platform::AppServiceBroker& broker,
                            const char* libraryBaseName = kStorageServiceLibrary);

} // namespace Ondrix::Storage
