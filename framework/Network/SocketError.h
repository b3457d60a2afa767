#pragma once
// Socket error codes as the framework reports them. Callers (and their log texts) know the
// classic Windows socket numbers, so every errno is translated here and nowhere else.

#include <cstdint>

namespace OndrixFramework::Network::SocketError {

constexpr int32_t kIoPending = 997;
constexpr int32_t kInterrupted = 10004;
constexpr int32_t kBadHandle = 10009;
constexpr int32_t kAccessDenied = 10013;
constexpr int32_t kFault = 10014;
constexpr int32_t kInvalidArgument = 10022;
constexpr int32_t kTooManyOpenSockets = 10024;
constexpr int32_t kWouldBlock = 10035;
constexpr int32_t kAlreadyInProgress = 10037;
constexpr int32_t kNotSocket = 10038;
constexpr int32_t kMessageSize = 10040;
constexpr int32_t kAddressInUse = 10048;
constexpr int32_t kAddressNotAvailable = 10049;
constexpr int32_t kNetworkDown = 10050;
constexpr int32_t kNetworkUnreachable = 10051;
constexpr int32_t kConnectionAborted = 10053;
constexpr int32_t kConnectionReset = 10054;
constexpr int32_t kNoBuffers = 10055;
constexpr int32_t kIsConnected = 10056;
constexpr int32_t kNotConnected = 10057; // also what a receive reports once the peer has closed
constexpr int32_t kShutdown = 10058;
constexpr int32_t kTimedOut = 10060;
constexpr int32_t kConnectionRefused = 10061;
constexpr int32_t kHostUnreachable = 10065;

// Translates an errno value. EAGAIN means a time-out on a blocking socket (its send or receive
// time-out ran out) and would-block on a non-blocking one. An errno without a counterpart is
// returned as it is: Linux errno values stay far below the mapped numbers.
int32_t fromErrno(int errnoValue, bool blockingSocket);

// Errors after which the connection is still usable: a transfer keeps the socket connected.
bool keepsConnection(int32_t errorCode);

} // namespace OndrixFramework::Network::SocketError
