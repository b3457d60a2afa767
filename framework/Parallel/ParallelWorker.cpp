/*
 * Supplies the process-wide defaults for worker threads, lowers the priority of a calling thread
 * and writes diagnostic lines. Thread count and priority come from environment variables, and an
 * unusable value is reported and replaced by the default. Each setting is kept in a function-local
 * static, so it is read on first use and later changes to the environment have no effect.
 */
#include "ParallelWorker.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace OndrixFramework {

namespace {

constexpr const char* kThreadsVariable = "ONDRIX_OPTIMIZER_THREADS";
constexpr const char* kPriorityVariable = "ONDRIX_OPTIMIZER_PRIORITY";
// Far more than any machine runs at once; a larger value is a typing error.
constexpr unsigned long kMaxThreads = 1024;

uint32_t threadsFromSetting() {
    const uint32_t hardware = std::thread::hardware_concurrency();
    // The hardware count may be 0 when unknown, and subtracting from that would wrap around. 8
    // gives 7, while 1 and 0 both give 1.
    const uint32_t fallback = hardware > 1 ? hardware - 1 : 1;
    const char* value = std::getenv(kThreadsVariable);
    if (value == nullptr || *value == '\0') {
        return fallback;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long count = std::strtoul(value, &end, 10);
    // Each test catches what strtoul lets through: errno shows overflow, a leftover character
    // rejects "12x", and the minus sign is checked because strtoul accepts it and wraps the number
    // round to a positive one.
    if (errno != 0 || *end != '\0' || *value == '-' || count == 0 || count > kMaxThreads) {
        writeDebugLine(std::string(kThreadsVariable) + " \"" + value + "\" is not a thread count from 1 to " +
                       std::to_string(kMaxThreads) + "; using " + std::to_string(fallback));
        return fallback;
    }
    return static_cast<uint32_t>(count);
}

WorkerPriority priorityFromSetting() {
    const char* value = std::getenv(kPriorityVariable);
    // The comparison is exact, so "LOW" is reported as unknown, though the result is still low.
    if (value == nullptr || *value == '\0' || std::strcmp(value, "low") == 0) {
        return WorkerPriority::Low;
    }
    if (std::strcmp(value, "normal") == 0) {
        return WorkerPriority::Normal;
    }
    writeDebugLine(std::string(kPriorityVariable) + " \"" + value +
                   "\" is neither \"low\" nor \"normal\"; using low");
    return WorkerPriority::Low;
}

} // namespace

uint32_t defaultThreadsCount() {
    // Initialisation of a local static is thread-safe, so threads asking at the same time get one
    // value and a bad setting is reported once.
    static const uint32_t count = threadsFromSetting();
    return count;
}

WorkerPriority defaultWorkerPriority() {
    static const WorkerPriority priority = priorityFromSetting();
    return priority;
}

bool applyWorkerPriority(WorkerPriority priority) {
    if (priority == WorkerPriority::Normal) {
        return true;
    }
#ifdef __linux__
    // Both calls act on the calling thread alone: on Linux a thread has its own policy and nice
    // value.
    const sched_param parameters{};
    // SCHED_IDLE requires a static priority of 0, which the empty parameters give; the first 0
    // means the calling thread.
    if (sched_setscheduler(0, SCHED_IDLE, &parameters) == 0) {
        return true;
    }
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    // getpriority can rightly return -1, so only errno, cleared beforehand, tells a failure from a
    // nice value.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (errno != 0) {
        return false;
    }
    // 19 is the weakest nice value: 0 becomes 10, and 12 stops at 19.
    return setpriority(PRIO_PROCESS, thread, std::min(nice + 10, 19)) == 0;
#else
    return false;
#endif
}

void writeDebugLine(const std::string& text) {
    const std::string line = text + "\n";
    // One write, so lines of several threads do not interleave.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

} // namespace OndrixFramework
