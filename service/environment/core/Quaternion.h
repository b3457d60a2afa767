#pragma once

#include <array>

namespace OndrixService {

// (x, y, z, w) with w the scalar part; q turns v into q v q^-1.
template <typename T> struct QuaternionT {
    T x = 0;
    T y = 0;
    T z = 0;
    T w = 1;

    // Hamilton product.
    QuaternionT operator*(const QuaternionT& o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    // The conjugate over the squared norm.
    QuaternionT inverse() const {
        const T norm2 = x * x + y * y + z * z + w * w;
        return {-x / norm2, -y / norm2, -z / norm2, w / norm2};
    }
    std::array<T, 3> rotate(const std::array<T, 3>& v) const {
        const QuaternionT p{v[0], v[1], v[2], 0};
        const QuaternionT r = (*this * p) * inverse();
        return {r.x, r.y, r.z};
    }
    template <typename U> QuaternionT<U> cast() const {
        return {static_cast<U>(x), static_cast<U>(y), static_cast<U>(z), static_cast<U>(w)};
    }
};

using Quaternion = QuaternionT<float>;

} // namespace OndrixService
