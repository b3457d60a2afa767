// One hexadecimal digit, in either case. constexpr so that interface ids parse at compile time;
// here because every deliverable and program part sees the contract.
#pragma once

namespace Ondrix::InterfaceContract {

// 0..15, or -1 when c is no hexadecimal digit.
constexpr int hexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace Ondrix::InterfaceContract
