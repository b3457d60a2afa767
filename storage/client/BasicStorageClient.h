// The common base of the storage clients: implements IStorage by copying the arguments, calling
// the client's own operation and handing a string result to the caller's sink in one piece.
#pragma once

#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/StorageClient/IStorage.h>

#include <string>

namespace Ondrix::StorageClient {

class BasicStorageClient : public InterfaceContract::InterfacedObject {
public:
    ~BasicStorageClient() override = default;

    // The client's operations; failures are raised as std::runtime_error in the failure layout.
    virtual std::string read(const std::string& group, const std::string& key) = 0;
    virtual void write(const std::string& group, const std::string& key, const std::string& data) = 0;
    virtual void remove(const std::string& group, const std::string& key) = 0;
    virtual std::string next(const std::string& group, const std::string& key) = 0;
    // Whether the service answers; never raises.
    virtual bool exists() = 0;

    // IStorage adapters.
    void read(InterfaceContract::ArrayIn<char> group, InterfaceContract::ArrayIn<char> key,
              InterfaceContract::ArrayOut<char> value);
    void write(InterfaceContract::ArrayIn<char> group, InterfaceContract::ArrayIn<char> key,
               InterfaceContract::ArrayIn<char> data);
    void remove(InterfaceContract::ArrayIn<char> group, InterfaceContract::ArrayIn<char> key);
    void next(InterfaceContract::ArrayIn<char> group, InterfaceContract::ArrayIn<char> key,
              InterfaceContract::ArrayOut<char> following);
    void exists(InterfaceContract::Bool* answers);

    InterfaceContract::Details::InterfaceEntry<IStorage, BasicStorageClient> m_storageEntry{this};
};

} // namespace Ondrix::StorageClient
