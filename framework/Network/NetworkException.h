#pragma once
// Failures of the socket framework: a text, and for platform failures the socket error code.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace OndrixFramework::Network {

class NetworkException : public std::runtime_error {
public:
    explicit NetworkException(const std::string& message);
};

class SocketErrorException : public NetworkException {
public:
    SocketErrorException(int32_t errorCode, const std::string& message);

    int32_t errorCode() const noexcept { return m_errorCode; }

private:
    int32_t m_errorCode;
};

} // namespace OndrixFramework::Network
