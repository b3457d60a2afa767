// The libusb backend at rest, with no device attached: the processor time a listening manager
// uses per second of idling (with libusb's hot-plug events and with the polling fallback), against
// a second of the same process without a manager, and how long releasing it takes.

#include "usb/IUsbObserver.h"
#include "usb/Libusb/LibusbUsbManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

using namespace OndrixUsbLibrary;

namespace {

constexpr auto kIdle = std::chrono::seconds(1);

double processCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

class IdleObserver final : public IUsbObserver {
public:
    void devicesChanged() override {}
};

int withoutHotplug(uint32_t capability) {
    return capability == LIBUSB_CAP_HAS_HOTPLUG ? 0 : ::libusb_has_capability(capability);
}

const LibusbApi& pollingApi() {
    static const LibusbApi api = [] {
        LibusbApi table = systemLibusbApi();
        table.hasCapability = &withoutHotplug;
        return table;
    }();
    return api;
}

// CPU milliseconds the process uses over one idle second.
double idleSecondCpuMs() {
    const double before = processCpuMs();
    std::this_thread::sleep_for(kIdle);
    return processCpuMs() - before;
}

void idleListening(benchmark::State& state, const LibusbApi& api) {
    double baseline = 0;
    double listening = 0;
    double release = 0;
    for (auto _ : state) {
        baseline += idleSecondCpuMs();
        auto manager = std::make_unique<LibusbUsbManager>(api);
        IdleObserver observer;
        manager->addObserver(&observer);
        // The first moments pay for starting the threads, not for idling.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        listening += idleSecondCpuMs();
        // What a network's release does: the last observer goes, then (at exit) the manager.
        const auto start = std::chrono::steady_clock::now();
        manager->removeObserver(&observer);
        manager.reset();
        release +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    using benchmark::Counter;
    state.counters["idle_cpu_ms_per_s"] = Counter(listening, Counter::kAvgIterations);
    state.counters["no_manager_cpu_ms_per_s"] = Counter(baseline, Counter::kAvgIterations);
    state.counters["release_ms"] = Counter(release, Counter::kAvgIterations);
}

void BM_IdleListeningHotplug(benchmark::State& state) {
    idleListening(state, systemLibusbApi());
}

void BM_IdleListeningPolling(benchmark::State& state) {
    idleListening(state, pollingApi());
}

} // namespace

BENCHMARK(BM_IdleListeningHotplug)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleListeningPolling)->Iterations(3)->Unit(benchmark::kMillisecond);
