#pragma once

// The caller's side of IStorage, the one place any host turns its calls into strings: texts go
// in as views, results come back as std::string, and a failing result code is raised as
// InterfaceContract::Exception with the library's code and text. A missing storage fails the
// same way (E_POINTER) instead of being called through.

#include <Ondrix/InterfaceContract/InterfacePtr.h>
#include <Ondrix/StorageClient/IStorage.h>

#include <string>

namespace Ondrix::StorageClient {

namespace Details {
inline IStorage& requireStorage(IStorage* storage) {
    if (storage == nullptr)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT,
                                           "the storage interface is missing");
    return *storage;
}
} // namespace Details

inline std::string read(IStorage* storage, const std::string& group, const std::string& key) {
    std::string value;
    InterfaceContract::checkResult(
        storage, Details::requireStorage(storage).read(InterfaceContract::toArrayIn(group),
                                                       InterfaceContract::toArrayIn(key),
                                                       InterfaceContract::stringOut(value)));
    return value;
}

inline void write(IStorage* storage, const std::string& group, const std::string& key,
                  const std::string& data) {
    InterfaceContract::checkResult(
        storage, Details::requireStorage(storage).write(InterfaceContract::toArrayIn(group),
                                                        InterfaceContract::toArrayIn(key),
                                                        InterfaceContract::toArrayIn(data)));
}

inline void remove(IStorage* storage, const std::string& group, const std::string& key) {
    InterfaceContract::checkResult(
        storage, Details::requireStorage(storage).remove(InterfaceContract::toArrayIn(group),
                                                         InterfaceContract::toArrayIn(key)));
}

// The key that follows key in the group; empty after the last one.
inline std::string next(IStorage* storage, const std::string& group, const std::string& key) {
    std::string following;
    InterfaceContract::checkResult(
        storage, Details::requireStorage(storage).next(InterfaceContract::toArrayIn(group),
                                                       InterfaceContract::toArrayIn(key),
                                                       InterfaceContract::stringOut(following)));
    return following;
}

// Whether the service answers.
inline bool exists(IStorage* storage) {
    InterfaceContract::Bool answers;
    InterfaceContract::checkResult(storage, Details::requireStorage(storage).exists(&answers));
    return static_cast<bool>(answers);
}

// The same through the holder of a reference.
using StoragePtr = InterfaceContract::InterfacePtr<IStorage>;
inline std::string read(const StoragePtr& storage, const std::string& group, const std::string& key) {
    return read(storage.get(), group, key);
}
inline void write(const StoragePtr& storage, const std::string& group, const std::string& key,
                  const std::string& data) {
    write(storage.get(), group, key, data);
}
inline void remove(const StoragePtr& storage, const std::string& group, const std::string& key) {
    remove(storage.get(), group, key);
}
inline std::string next(const StoragePtr& storage, const std::string& group, const std::string& key) {
    return next(storage.get(), group, key);
}
inline bool exists(const StoragePtr& storage) {
    return exists(storage.get());
}

} // namespace Ondrix::StorageClient
