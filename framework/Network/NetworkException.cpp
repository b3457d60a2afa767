/*
 * Builds the framework's exceptions, handing the text to std::runtime_error and keeping a platform
 * failure's code beside it.
 */
#include "NetworkException.h"

namespace OndrixFramework::Network {

NetworkException::NetworkException(const std::string& message) : std::runtime_error(message) {}

SocketErrorException::SocketErrorException(int32_t errorCode, const std::string& message)
    : NetworkException(message), m_errorCode(errorCode) {}

} // namespace OndrixFramework::Network
