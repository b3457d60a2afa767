#pragma once
// Socket error codes as the framework reports them. Callers (and their log texts) know the
// classic Windows socket numbers, so every errno is translated here and nowhere else.

#include <cstdint>

namespace OndrixFramework::Network::SocketError {

constexpr int32_t IoPending = 997;
constexpr int32_t Interrupted = 10004;
constexpr int32_t BadHandle = 10009;
constexpr int32_t AccessDenied = 10013;
constexpr int32_t Fault = 10014;
constexpr int32_t InvalidArgument = 10022;
constexpr int32_t TooManyOpenSockets = 10024;
constexpr int32_t WouldBlock = 10035;
constexpr int32_t AlreadyInProgress = 10037;
constexpr int32_t NotSocket = 10038;
constexpr int32_t MessageSize = 10040;
constexpr int32_t AddressInUse = 10048;
constexpr int32_t AddressNotAvailable = 10049;
constexpr int32_t NetworkDown = 10050;
constexpr int32_t NetworkUnreachable = 10051;
constexpr int32_t ConnectionAborted = 10053;
constexpr int32_t ConnectionReset = 10054;
constexpr int32_t NoBuffers = 10055;
constexpr int32_t IsConnected = 10056;
constexpr int32_t NotConnected = 10057; // also what a receive reports once the peer has closed
constexpr int32_t Shutdown = 10058;
constexpr int32_t TimedOut = 10060;
constexpr int32_t ConnectionRefused = 10061;
constexpr int32_t HostUnreachable = 10065;

// Translates an errno value. EAGAIN means a time-out on a blocking socket (its send or receive
// time-out ran out) and would-block on a non-blocking one. An errno without a counterpart is
// returned as it is: Linux errno values stay far below the mapped numbers.
int32_t fromErrno(int errnoValue, bool blockingSocket);

// Errors after which the connection is still usable: a transfer keeps the socket connected.
bool keepsConnection(int32_t errorCode);

} // namespace OndrixFramework::Network::SocketError
