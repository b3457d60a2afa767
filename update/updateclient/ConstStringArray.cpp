/*
 * Serves a fixed list of strings by count and index: a caller reads the count first, then asks for
 * each index below it.
 */
#include "ConstStringArray.h"

#include <stdexcept>

namespace Ondrix::UpdateClient {

void ConstStringArray::size(uint32_t* count) {
    if (count == nullptr)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null count");
    *count = static_cast<uint32_t>(m_items.size());
}

void ConstStringArray::get(uint32_t index, InterfaceContract::ArrayOut<char> item) {
    // Checked before anything is written to the item.
    if (index >= m_items.size())
        throw std::out_of_range("invalid vector<T> subscript");
    InterfaceContract::writeOut(item, m_items[index]);
}

} // namespace Ondrix::UpdateClient
