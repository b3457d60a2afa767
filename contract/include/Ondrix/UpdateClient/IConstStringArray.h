#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>

namespace Ondrix::UpdateClient {

// A read-only list of texts, such as the image versions a server offers.
struct IConstStringArray : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("597f456d-1fca-45b1-8e92-5e8cfbfd2e98");

    // slot 3
    virtual int32_t size(uint32_t* count) = 0;
    // slot 4: an index not below the size fails.
    virtual int32_t get(uint32_t index, InterfaceContract::ArrayOut<char> item) = 0;

protected:
    ~IConstStringArray() = default;
};

} // namespace Ondrix::UpdateClient

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<UpdateClient::IConstStringArray, Core>
    : Forwarder<UpdateClient::IConstStringArray::Base, Core> {
    int32_t size(uint32_t* count) override {
        return this->call([&](auto& impl) { impl.size(count); });
    }
    int32_t get(uint32_t index, ArrayOut<char> item) override {
        return this->call([&](auto& impl) { impl.get(index, item); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
