// A version list as the server gave it, handed out as IConstStringArray.
#pragma once

#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/UpdateClient/IConstStringArray.h>

#include <string>
#include <vector>

namespace Ondrix::UpdateClient {

class ConstStringArray : public InterfaceContract::InterfacedObject {
public:
    explicit ConstStringArray(std::vector<std::string> items) : m_items(std::move(items)) {}

    void size(uint32_t* count);
    // An index not below the size fails with "invalid vector<T> subscript".
    void get(uint32_t index, InterfaceContract::ArrayOut<char> item);

    InterfaceContract::Details::InterfaceEntry<IConstStringArray, ConstStringArray> m_arrayEntry{this};

private:
    const std::vector<std::string> m_items;
};

} // namespace Ondrix::UpdateClient
