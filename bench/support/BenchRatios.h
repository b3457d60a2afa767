#pragma once

#include "bench/BenchRepetitions.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Shows the table as usual and keeps each run's real time per iteration (in ns) by name, so a
// benchmark's main can print ratios measured in the same run (the machines are shared and
// noisy; only ratios compare).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                m_nanoseconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
                for (const auto& [key, value] : run.counters) {
                    m_counters[run.benchmark_name() + "|" + key] = value.value;
                    m_counterRepetitions[run.benchmark_name() + "|" + key].push_back(value.value);
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // 0 when the run is missing (filtered out).
    double nanoseconds(const std::string& name) const {
        const auto found = m_nanoseconds.find(name);
        return found == m_nanoseconds.end() ? 0.0 : found->second;
    }

    // A counter's value as reported (rates already divided by the time); 0 when missing.
    double counter(const std::string& name, const std::string& key) const {
        const auto found = m_counters.find(name + "|" + key);
        return found == m_counters.end() ? 0.0 : found->second;
    }

    // A counter's value in every repetition, in the order they ran; empty when missing.
    std::vector<double> counterRepetitions(const std::string& name, const std::string& key) const {
        const auto found = m_counterRepetitions.find(name + "|" + key);
        return found == m_counterRepetitions.end() ? std::vector<double>{} : found->second;
    }

    void printRatio(const char* label, const std::string& numerator, const std::string& denominator) const {
        const double a = nanoseconds(numerator);
        const double b = nanoseconds(denominator);
        if (a > 0 && b > 0) {
            std::printf("%s: %.3f\n", label, a / b);
        }
    }

private:
    std::map<std::string, double> m_nanoseconds;
    std::map<std::string, double> m_counters;
    std::map<std::string, std::vector<double>> m_counterRepetitions;
};

// The median and the range of the quotients of the i-th repetitions of two benchmarks; with
// repetitions interleaved, each pair ran close together in time.
struct RatioSpread {
    double median = 0;
    double low = 0;
    double high = 0;
    std::size_t pairs = 0;
};

inline RatioSpread ratioSpread(const std::vector<double>& numerators,
                               const std::vector<double>& denominators) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < numerators.size() && i < denominators.size(); ++i) {
        if (denominators[i] > 0) {
            ratios.push_back(numerators[i] / denominators[i]);
        }
    }
    RatioSpread spread;
    spread.pairs = ratios.size();
    if (ratios.empty()) {
        return spread;
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    spread.median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    spread.low = ratios.front();
    spread.high = ratios.back();
    return spread;
}

// Process-wide CPU time and context switches, to tell on a busy shared machine whether threads
// wait for each other (voluntary switches, little CPU) or for a core (involuntary switches).
struct ProcessUsage {
    double cpuSeconds = 0;
    double voluntarySwitches = 0;
    double involuntarySwitches = 0;

    static ProcessUsage now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
        };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), static_cast<double>(usage.ru_nvcsw),
                static_cast<double>(usage.ru_nivcsw)};
    }
    ProcessUsage operator-(const ProcessUsage& o) const {
        return {cpuSeconds - o.cpuSeconds, voluntarySwitches - o.voluntarySwitches,
                involuntarySwitches - o.involuntarySwitches};
    }
};

// Runs the registered benchmarks, then `ratios` with what they measured.
inline int runWithRatios(int argc, char** argv, const std::function<void(const RatioReporter&)>& ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    ratios(reporter);
    benchmark::Shutdown();
    return 0;
}

// The same with `repetitions` runs of each benchmark, interleaved, unless the command line says
// how many.
inline int runWithRepeatedRatios(int argc, char** argv, int repetitions,
                                 const std::function<void(const RatioReporter&)>& ratios) {
    BenchRepetitions arguments(argc, argv, repetitions);
    return runWithRatios(arguments.argc(), arguments.argv(), ratios);
}
