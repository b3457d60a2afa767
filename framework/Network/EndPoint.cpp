/*
 * Supplies the endpoint base class's throwing default for the address family and its out-of-line
 * destructor.
 */
#include "EndPoint.h"

#include "NetworkException.h"

namespace OndrixFramework::Network {

int32_t EndPoint::addressFamily() const {
    throw NetworkException("Method must be overridden");
}

EndPoint::~EndPoint() = default;

} // namespace OndrixFramework::Network
