#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace Ondrix::InterfaceContract {

// A view of the caller's elements; strings cross as bytes without a terminator.
template <class T> struct ArrayIn {
    const T* data;
    uint32_t size;
};
static_assert(sizeof(ArrayIn<char>) == 16, "ArrayIn crosses as {pointer, uint32}");

// A sink for a result of variable size: the callee calls resize once with the final count and
// copies into the buffer it returns, unless that buffer is null.
template <class T> struct ArrayOut {
    void* context;
    void* (*resize)(void* context, uint32_t count);
};
static_assert(sizeof(ArrayOut<char>) == 16, "ArrayOut crosses as {context, resize}");

// A boolean across the contract: written 0 or -1, read as non-zero.
struct Bool {
    int32_t value;

    Bool() : value(0) {}
    Bool(bool b) : value(b ? -1 : 0) {}
    explicit operator bool() const { return value != 0; }
};
static_assert(sizeof(Bool) == 4, "Bool crosses as an int32");

inline void* stringOutResize(void* context, uint32_t count) {
    auto* text = static_cast<std::string*>(context);
    text->resize(count);
    return count == 0 ? nullptr : &(*text)[0];
}

template <class T> void* vectorOutResize(void* context, uint32_t count) {
    auto* elements = static_cast<std::vector<T>*>(context);
    elements->resize(count);
    return count == 0 ? nullptr : static_cast<void*>(elements->data());
}

inline ArrayOut<char> stringOut(std::string& text) {
    return {&text, &stringOutResize};
}

template <class T> ArrayOut<T> vectorOut(std::vector<T>& elements) {
    return {&elements, &vectorOutResize<T>};
}

namespace Details {
inline uint32_t checkedCount(size_t count) {
    if (count > std::numeric_limits<uint32_t>::max())
        throw std::length_error("array too long for the interface contract");
    return static_cast<uint32_t>(count);
}
} // namespace Details

inline ArrayIn<char> toArrayIn(const std::string& text) {
    return {text.data(), Details::checkedCount(text.size())};
}

template <class T> ArrayIn<T> toArrayIn(const std::vector<T>& elements) {
    return {elements.data(), Details::checkedCount(elements.size())};
}

inline std::string toString(ArrayIn<char> text) {
    return text.size == 0 ? std::string() : std::string(text.data, text.size);
}

template <class T> std::vector<T> toVector(ArrayIn<T> elements) {
    return elements.size == 0 ? std::vector<T>()
                              : std::vector<T>(elements.data, elements.data + elements.size);
}

// Callee side: one resize with the whole count, then a copy into a non-null buffer.
template <class T> void writeOut(ArrayOut<T> out, const T* elements, size_t count) {
    const uint32_t n = Details::checkedCount(count);
    void* buffer = out.resize(out.context, n);
    if (buffer != nullptr && n != 0)
        std::memcpy(buffer, elements, n * sizeof(T));
}

inline void writeOut(ArrayOut<char> out, const std::string& text) {
    writeOut(out, text.data(), text.size());
}

template <class T> void writeOut(ArrayOut<T> out, const std::vector<T>& elements) {
    writeOut(out, elements.data(), elements.size());
}

} // namespace Ondrix::InterfaceContract
