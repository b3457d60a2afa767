// The failure texts of the storage clients: where the failure was raised and its message, in the
// layout that hosts log and parse.
#pragma once

#include "Failure/FailureText.h"

#include <stdexcept>
#include <string>

namespace Ondrix::StorageClient {

using OndrixFramework::failureText;

[[noreturn]] inline void raiseFailure(const char* file, const char* function, int line,
                                      const std::string& message) {
    throw std::runtime_error(failureText(file, function, line, message));
}

} // namespace Ondrix::StorageClient

// function: the qualified name of the raising operation, e.g.
// "Ondrix::StorageClient::RemoteStorageClient::read".
#define ONDRIX_CLIENT_RAISE(function, message)                                                               \
    ::Ondrix::StorageClient::raiseFailure(__FILE__, function, __LINE__, message)
