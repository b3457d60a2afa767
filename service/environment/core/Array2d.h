#pragma once

#include "environment/core/IntRect.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace OndrixService {

// A rectangular array over an IntRect, row by row. An owning array frees its storage; a view
// points into another array's storage and is copied as a view. Element access is not checked in
// release builds: callers test the rectangle first (debug builds assert it).
template <typename T> class Array2d {
public:
    Array2d() = default;

    explicit Array2d(const IntRect& rect) : m_rect(rect), m_owned(true) {
        const std::size_t count = elementCount(rect);
        m_data = count == 0 ? nullptr : new T[count]();
    }

    Array2d(const IntRect& rect, const T& value) : Array2d(rect) { fill(value); }

    // A non-owning view over storage laid out for `rect`.
    static Array2d view(T* data, const IntRect& rect) {
        Array2d result;
        result.m_data = data;
        result.m_rect = rect;
        result.m_owned = false;
        return result;
    }

    // A non-owning view of this storage with the rectangle moved by (dx, dy).
    Array2d shiftedView(int32_t dx, int32_t dy) const { return view(m_data, m_rect.shifted(dx, dy)); }

    Array2d(const Array2d& other) : m_data(other.m_data), m_rect(other.m_rect), m_owned(other.m_owned) {
        if (m_owned) {
            const std::size_t count = elementCount(m_rect);
            m_data = count == 0 ? nullptr : new T[count];
            for (std::size_t i = 0; i < count; ++i) {
                m_data[i] = other.m_data[i];
            }
        }
    }

    Array2d(Array2d&& other) noexcept : m_data(other.m_data), m_rect(other.m_rect), m_owned(other.m_owned) {
        if (other.m_owned) {
            other.m_data = nullptr;
            other.m_owned = false;
        }
    }

    Array2d& operator=(const Array2d& other) {
        if (this == &other) {
            return *this;
        }
        // An owning array of the same element count keeps its storage: the optimisers reset
        // their scratch fields from the base field once per measured arrangement.
        if (m_owned && other.m_owned && elementCount(m_rect) == elementCount(other.m_rect)) {
            const std::size_t count = elementCount(m_rect);
            for (std::size_t i = 0; i < count; ++i) {
                m_data[i] = other.m_data[i];
            }
            m_rect = other.m_rect;
            return *this;
        }
        Array2d copy(other);
        swap(copy);
        return *this;
    }

    Array2d& operator=(Array2d&& other) noexcept {
        if (this != &other) {
            Array2d moved(std::move(other));
            swap(moved);
        }
        return *this;
    }

    ~Array2d() {
        if (m_owned) {
            delete[] m_data;
        }
    }

    void swap(Array2d& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_rect, other.m_rect);
        std::swap(m_owned, other.m_owned);
    }

    const IntRect& rect() const { return m_rect; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    bool owned() const { return m_owned; }
    // {width, height}, each computed in 32 bits and widened with sign.
    std::pair<int64_t, int64_t> getSize() const {
        return {static_cast<int64_t>(static_cast<int32_t>(m_rect.x2 - m_rect.x1 + 1)),
                static_cast<int64_t>(static_cast<int32_t>(m_rect.y2 - m_rect.y1 + 1))};
    }
    std::size_t size() const { return elementCount(m_rect); }
    bool contains(int64_t x, int64_t y) const { return m_rect.contains(x, y); }

    T& operator()(int64_t x, int64_t y) { return m_data[index(x, y)]; }
    const T& operator()(int64_t x, int64_t y) const { return m_data[index(x, y)]; }

    void fill(const T& value) {
        const std::size_t count = elementCount(m_rect);
        for (std::size_t i = 0; i < count; ++i) {
            m_data[i] = value;
        }
    }

private:
    static std::size_t elementCount(const IntRect& rect) {
        if (rect.isEmpty()) {
            return 0;
        }
        return static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height());
    }

    std::size_t index(int64_t x, int64_t y) const {
        assert(m_data != nullptr && m_rect.contains(x, y));
        return static_cast<std::size_t>((y - m_rect.y1) * m_rect.width() + (x - m_rect.x1));
    }

    T* m_data = nullptr;
    IntRect m_rect;
    bool m_owned = false;
};

} // namespace OndrixService
