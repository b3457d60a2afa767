#include "ParallelWorker.h"

#include <unistd.h>

namespace OndrixFramework {

uint32_t defaultThreadsCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void writeDebugLine(const std::string& text) {
    const std::string line = text + "\n";
    // One write, so lines of several threads do not interleave.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

} // namespace OndrixFramework
